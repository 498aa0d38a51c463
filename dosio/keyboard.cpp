// The keyboard device: the BIOS key buffer and flag byte, key reads that
// pump the back end's input, and the console device's input with the scan
// code an extended key still owes.
#include "dosio/keys.h"
#include "dosio/machine.h"

namespace numora::dosio {

namespace {

// The BIOS keyboard buffer: 16 slots, 15 usable. The break handler may drain
// it from a signal handler while the main thread is inside a read, so the
// readers take keys with a compare-and-swap on the head; only the main
// thread stores keys.
constexpr std::uint32_t KeySlots = 16;
std::array<std::atomic<std::uint32_t>, KeySlots> KeySlot;
std::atomic<std::uint32_t> KeyHead{0};
std::atomic<std::uint32_t> KeyTail{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
std::uint8_t KeyboardFlags = 0;
// DOS 07h: the scan code an extended key still owes the next call.
std::uint8_t PendingScan = 0;
bool ScanPending = false;

bool PopKey(BufferedKey& key)
{
    for (;;) {
        std::uint32_t head = KeyHead.load(std::memory_order_acquire);
        if (head == KeyTail.load(std::memory_order_acquire))
            return false;
        std::uint32_t word = KeySlot[head % KeySlots].load(std::memory_order_relaxed);
        if (KeyHead.compare_exchange_weak(head, head + 1, std::memory_order_acq_rel)) {
            key.code = static_cast<std::uint16_t>(word & 0xFFFF);
            key.flags = static_cast<std::uint8_t>(word >> 16);
            return true;
        }
    }
}

bool PeekKey(std::uint16_t& code)
{
    std::uint32_t head = KeyHead.load(std::memory_order_acquire);
    if (head == KeyTail.load(std::memory_order_acquire))
        return false;
    code = static_cast<std::uint16_t>(KeySlot[head % KeySlots].load(std::memory_order_relaxed) &
                                      0xFFFF);
    return true;
}

// The back end's bytes that key reads may take themselves; none by default.
TypedBytes NoTypedBytes;
TypedBytes* Typed = &NoTypedBytes;

// The common key read: the buffer empty, no signal to serve and the back end
// offering a byte that is a key of its own next. The read takes it as the
// back end's decoder would have typed it and the read taken it, without a call.
inline bool TakeTypedKey(std::uint16_t& code)
{
    TypedBytes& typed = *Typed;
    if (typed.next == typed.end ||
        KeyHead.load(std::memory_order_relaxed) != KeyTail.load(std::memory_order_relaxed) ||
        SignalsPending())
        return false;
    for (;;) {
        int keys = PlainKeyByte(*typed.decoder, *typed.next, code);
        if (keys < 0)
            return false;
        ++typed.next;
        if (keys > 0) [[likely]]
            break;
        if (typed.next == typed.end) // an LF dropped after a CR, and nothing after it
            return false;
    }
    KeyboardFlags = FlagsAfterKey(KeyboardFlags, 0);
    return true;
}

} // namespace

void ResetKeyboard(TypedBytes* typed)
{
    KeyHead = 0;
    KeyTail = 0;
    KeyboardFlags = 0;
    ScanPending = false;
    PendingScan = 0;
    Typed = typed != nullptr ? typed : &NoTypedBytes;
}

bool StoreKey(BufferedKey key)
{
    // Only this thread moves the tail; the slot is published by the tail's
    // release store.
    std::uint32_t tail = KeyTail.load(std::memory_order_relaxed);
    if (tail - KeyHead.load(std::memory_order_acquire) >=
        static_cast<std::uint32_t>(KeyBufferKeys)) {
        Beep();
        return false;
    }
    KeySlot[tail % KeySlots].store(key.code | (static_cast<std::uint32_t>(key.flags) << 16),
                                   std::memory_order_relaxed);
    KeyTail.store(tail + 1, std::memory_order_release);
    return true;
}

int KeyBufferRoom()
{
    return KeyBufferKeys - static_cast<int>(KeyTail.load() - KeyHead.load());
}

// ---------------------------------------------------------------------------
// One function per service
// ---------------------------------------------------------------------------

std::uint16_t LocalReadKeyboard()
{
    const Backend::Input& input = ActiveBackend.input;
    if (input.key_read != nullptr)
        input.key_read();
    if (std::uint16_t code = 0; TakeTypedKey(code))
        return code;
    for (;;) {
        BufferedKey key;
        if (PopKey(key) ||
            (!SignalsPending() && input.type_key != nullptr && input.type_key(key))) {
            KeyboardFlags = FlagsAfterKey(KeyboardFlags, key.flags);
            return key.code;
        }
        ServePendingSignals();
        if (input.pump_input == nullptr || !input.pump_input(true))
            Terminate(0); // end of input ends the program as EXIT does
    }
}

bool LocalKeyAvailable(std::uint16_t& code)
{
    if (PeekKey(code))
        return true;
    if (InSignalHandler == 0 && ActiveBackend.input.pump_input != nullptr)
        ActiveBackend.input.pump_input(false);
    return PeekKey(code);
}

std::uint8_t LocalConsoleInput()
{
    if (ScanPending) {
        ScanPending = false;
        return PendingScan;
    }
    std::uint16_t key = LocalReadKeyboard();
    if ((key & 0xFF) == 0) {
        PendingScan = static_cast<std::uint8_t>(key >> 8);
        ScanPending = true;
        return 0;
    }
    return static_cast<std::uint8_t>(key & 0xFF);
}

bool LocalPasteUnderway()
{
    // A host without pastes (streams: every byte a typed key) is left alone.
    const Backend::Input& input = ActiveBackend.input;
    if (input.paste_pending == nullptr)
        return false;
    if (InSignalHandler == 0 && input.pump_input != nullptr)
        input.pump_input(false);
    std::uint32_t tail = KeyTail.load(std::memory_order_acquire);
    for (std::uint32_t at = KeyHead.load(std::memory_order_acquire); at != tail; ++at)
        if (((KeySlot[at % KeySlots].load(std::memory_order_relaxed) >> 16) & PastedKeyBit) != 0)
            return true;
    return input.paste_pending();
}

bool PasteUnderway()
{
    if (ServiceRoute == nullptr)
        return LocalPasteUnderway();
    Regs regs; // a child asks its parent, whose keys it reads
    ServiceRoute(Service::PasteUnderway, regs);
    return Low(regs.ax) != 0;
}

std::uint8_t LocalGetKeyboardFlags()
{
    return KeyboardFlags;
}

void LocalSetKeyboardFlags(std::uint8_t flags)
{
    KeyboardFlags = flags;
}

// ---------------------------------------------------------------------------
// The typed services
// ---------------------------------------------------------------------------

std::uint8_t ConsoleInput()
{
    if (ServiceRoute == nullptr) {
        EnterService();
        std::uint16_t code = 0;
        // A typed key is never an extended one: no scan code is left owing.
        std::uint8_t ch = !ScanPending && TakeTypedKey(code) ? Low(code) : LocalConsoleInput();
        LeaveService();
        return ch;
    }
    Regs regs;
    ServiceRoute(Service::ConsoleInput, regs);
    return Low(regs.ax);
}

std::uint16_t ReadKeyboard()
{
    Regs regs;
    Dispatch(Service::ReadKeyboard, regs);
    return regs.ax;
}

bool KeyAvailable(std::uint16_t& code)
{
    if (ServiceRoute == nullptr && InSignalHandler != 0)
        return PeekKey(code); // from a break handler: touch nothing but the buffer
    Regs regs;
    Dispatch(Service::KeyAvailable, regs);
    if (regs.cx != 0)
        code = regs.ax;
    return regs.cx != 0;
}

// The flag services only read or write a byte of the model: on this
// process's machine they need none of the service bookkeeping.
std::uint8_t GetKeyboardFlags()
{
    if (ServiceRoute == nullptr)
        return LocalGetKeyboardFlags();
    Regs regs;
    ServiceRoute(Service::GetKeyboardFlags, regs);
    return Low(regs.ax);
}

void SetKeyboardFlags(std::uint8_t flags)
{
    if (ServiceRoute == nullptr) {
        LocalSetKeyboardFlags(flags);
        return;
    }
    Regs regs;
    regs.ax = flags;
    ServiceRoute(Service::SetKeyboardFlags, regs);
}

} // namespace numora::dosio
