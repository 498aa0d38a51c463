// The machine's frame: the attached back end, the vector table with its
// default handlers, power-on, held signals, and the one dispatch point that
// decodes each service's registers for its device (video.cpp, keyboard.cpp)
// and lets a channel take the services over.
#include "dosio/machine.h"

namespace numora::dosio {

Backend ActiveBackend;
volatile std::sig_atomic_t ServiceDepth = 0;
volatile std::sig_atomic_t InSignalHandler = 0;
std::atomic<int> PendingBreak{0};
std::atomic<int> PendingTerminate{0};
ServiceCall ServiceRoute = nullptr;
// The entries are null until InitMachine fills them, and CallInterrupt does not test for that, so
// no interrupt may be raised before InitMachine has run.
std::array<InterruptHandler, 256> Vectors{};

namespace {

// Leaves the registers as they were, so a call to an unhooked interrupt returns its own arguments.
void IretHandler(Regs&) {}
// Without a program's hooks, Ctrl-Break goes on to the DOS Ctrl-C exit,
// which ends the program.
void BreakDefault(Regs&)
{
    // INT 23h gets a register set of its own. Going through the vector means a program that hooked
    // only INT 23h still catches the break.
    Regs regs;
    CallInterrupt(0x23, regs);
}
void CtrlCDefault(Regs&)
{
    Terminate(0);
}

} // namespace

// `backend` must not be ActiveBackend itself, which is cleared before the argument is last read.
// The route is cleared too, so RouteServices has to come after this call.
void InitMachine(const Backend& backend)
{
    ActiveBackend = Backend{}; // the power-on mode set is no program's doing
    ServiceRoute = nullptr;
    ServiceDepth = 0;
    InSignalHandler = 0;
    PendingBreak = 0;
    PendingTerminate = 0;
    // Asks the argument, since ActiveBackend is empty here. With a key_read hook the keyboard gets
    // no typed bytes.
    ResetKeyboard(backend.input.typed_bytes != nullptr && backend.input.key_read == nullptr
                      ? backend.input.typed_bytes()
                      : nullptr);
    // The fill comes first; after the three defaults below it would wipe them out.
    Vectors.fill(IretHandler);
    Vectors[0x29] = TeletypeHandler;
    Vectors[0x1B] = BreakDefault;
    Vectors[0x23] = CtrlCDefault;
    ResetVideo();
    ViewFocus = {};
    ActiveBackend = backend;
}

// Both run as services: the input they touch is then off limits to signals.
bool WaitForInput(int milliseconds)
{
    EnterService();
    const Backend::Input& input = ActiveBackend.input;
    bool more = false;
    if (input.wait_input != nullptr)
        more = input.wait_input(milliseconds);
    else
        more = input.pump_input != nullptr && input.pump_input(true);
    LeaveService();
    return more;
}

bool LineMode()
{
    return ServiceRoute == nullptr && ActiveBackend.screen.line_mode;
}

void LogLine(std::string_view line)
{
    if (ServiceRoute == nullptr && ActiveBackend.handles.write_log != nullptr)
        ActiveBackend.handles.write_log(line);
}

void PresentScreen()
{
    EnterService();
    if (ActiveBackend.screen.present != nullptr)
        ActiveBackend.screen.present();
    LeaveService();
}

void ServePendingSignals()
{
    if (PendingTerminate.load(std::memory_order_relaxed) == 0 &&
        PendingBreak.load(std::memory_order_relaxed) == 0)
        return; // the common case: no exchange needed
    // The exchange takes and clears the request in one step, before it is acted on, so services
    // run from the exit path or a break handler do not serve it again. A waiting end goes before a
    // waiting break. The stored value is the code plus one: 1 means exit code 0.
    if (int code = PendingTerminate.exchange(0); code != 0)
        Terminate(static_cast<std::uint8_t>(code - 1));
    if (PendingBreak.exchange(0) != 0) {
        Regs regs;
        CallInterrupt(0x1B, regs);
    }
}

void SignalBreak(bool act_now)
{
    if (act_now) {
        InSignalHandler = 1;
        Regs regs;
        CallInterrupt(0x1B, regs);
        InSignalHandler = 0;
    } else {
        // The flag is set before the wake, so that the woken wait finds it. Breaks that arrive
        // before it is served merge into one.
        PendingBreak = 1;
        WakeHost();
    }
}

void SignalTerminate(bool act_now, int code)
{
    if (act_now) {
        InSignalHandler = 1;
        Terminate(static_cast<std::uint8_t>(code));
    }
    // The added one keeps exit code 0 apart from "nothing pending": code 0 is held as 1, code 130
    // as 131.
    PendingTerminate = code + 1;
    WakeHost();
}

// ---------------------------------------------------------------------------
// The dispatch point
// ---------------------------------------------------------------------------

void RouteServices(ServiceCall call)
{
    ServiceRoute = call;
}

// Decodes the registers for the service's one function.
void RunService(Service service, Regs& regs)
{
    // Results are in `regs` before LeaveService, which may run a break handler on registers of its
    // own. A number outside the list matches no case and leaves `regs` unchanged.
    EnterService();
    switch (service) {
    case Service::ConsoleOutput:
        LocalConsoleOutput(Low(regs.dx));
        break;
    case Service::ConsoleInput:
        regs.ax = LocalConsoleInput();
        break;
    case Service::GetVideoMode: {
        VideoState video = LocalGetVideoMode();
        // Mode 3 with 80 columns gives AX = 5003h.
        regs.ax = static_cast<std::uint16_t>((video.columns << 8) | video.mode);
        // Only BH is a result; BL keeps the caller's value.
        regs.bx = static_cast<std::uint16_t>((video.page << 8) | Low(regs.bx));
        break;
    }
    case Service::SetVideoMode:
        LocalSetVideoMode(Low(regs.ax));
        break;
    case Service::SetCursorShape:
        LocalSetCursorShape(regs.cx);
        break;
    case Service::SetCursorPos:
        LocalSetCursorPos(High(regs.bx), regs.dx);
        break;
    case Service::GetCursorPos:
        regs.dx = LocalGetCursorPos(High(regs.bx));
        regs.cx = LocalGetCursorShape();
        break;
    case Service::ScrollUp:
    case Service::ScrollDown:
        LocalScroll(service == Service::ScrollUp, Low(regs.ax), High(regs.bx), regs.cx, regs.dx);
        break;
    case Service::WriteCharAttribute:
        LocalWriteCharAttribute(High(regs.bx), Low(regs.ax), Low(regs.bx), regs.cx);
        break;
    case Service::Teletype:
        LocalTeletype(Low(regs.ax));
        break;
    case Service::ScreenRows:
        regs.ax = LocalScreenRows();
        break;
    case Service::PeekVideo:
        regs.ax = LocalPeekVideo(regs.bx, regs.dx);
        break;
    case Service::PokeVideo:
        LocalPokeVideo(regs.bx, regs.dx, regs.ax);
        break;
    case Service::ReadKeyboard:
        regs.ax = LocalReadKeyboard();
        break;
    case Service::KeyAvailable:
        // The key's code comes back through `regs.ax`, passed by reference; CX carries only the
        // yes or no.
        regs.cx = LocalKeyAvailable(regs.ax) ? 1 : 0;
        break;
    case Service::GetKeyboardFlags:
        regs.ax = LocalGetKeyboardFlags();
        break;
    case Service::SetKeyboardFlags:
        LocalSetKeyboardFlags(Low(regs.ax));
        break;
    case Service::Beep:
        LocalBeep();
        break;
    case Service::GetViewSize: {
        ViewSize view = LocalGetViewSize();
        // 25 rows of 80 columns give AX = 1950h.
        regs.ax = static_cast<std::uint16_t>((view.rows << 8) | view.columns);
        break;
    }
    case Service::KeepInView:
        LocalKeepInView(regs.cx, regs.dx);
        break;
    case Service::PasteUnderway:
        regs.ax = LocalPasteUnderway() ? 1 : 0;
        break;
    }
    LeaveService();
}

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

InterruptHandler GetVector(std::uint8_t number)
{
    return Vectors[number];
}
void SetVector(std::uint8_t number, InterruptHandler handler)
{
    // A null handler restores the do-nothing one, which keeps every entry callable.
    Vectors[number] = handler != nullptr ? handler : IretHandler;
}
void CallInterrupt(std::uint8_t number, Regs& regs)
{
    Vectors[number](regs);
}

// The BIOS data area bytes a program may look at; the ROM is in dos.cpp.
std::uint8_t BiosDataByte(std::uint16_t offset)
{
    switch (offset) {
    case 0x17:
        return LocalGetKeyboardFlags();
    case 0x49:
        return Video.mode;
    case 0x4A:
        return Video.columns;
    case 0x4C:
        return Low(Video.page_bytes);
    case 0x4D:
        return High(Video.page_bytes);
    case 0x60:
        return Low(Video.cursor_shape);
    case 0x61:
        return High(Video.cursor_shape);
    case 0x62:
        return Video.page;
    case 0x84:
        // Holds the number of the last row, not the count: 24 for 25 rows.
        return static_cast<std::uint8_t>(Video.rows - 1);
    default:
        break;
    }
    // Two bytes for each of the 8 pages, column first. Offset 53h gives (53h - 50h) / 2 = page 1
    // and is odd, so it is that page's row.
    if (offset >= 0x50 && offset < 0x60) {
        CursorPos pos = Video.cursor[(offset - 0x50) / 2];
        return (offset & 1) == 0 ? CursorCol(pos) : CursorRow(pos);
    }
    // Offsets not modelled here read as zero.
    return 0;
}

} // namespace numora::dosio
