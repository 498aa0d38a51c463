// The evaluation request: register prefix, the single trap around the
// pre-processor and the evaluator, and the storing or accumulating of the
// result.
#include "calc/engine/engine.h"
#include "calc/engine/evaluator.h"
#include "calc/engine/preprocessor.h"
#include "calc/numeric/fault.h"
#include "calc/numeric/numeric.h"
#include "dosio/dosio.h"

namespace numora::engine {

std::uint8_t StatMode = 0;
ShortText ReformattedLine;
std::uint8_t ErrorPosition = 0;

namespace {

// The exit procedure that was current when the running evaluation began.
dosio::ExitProcedure SavedExitProc = nullptr;
// Where the exit hook's message goes.
TextOutput Output = nullptr;
// The working line, parsed text and token tail of the running evaluation
// (kept here so that a line does not clear 512 bytes before it starts).
ParseState LineState;

// Ends the trap on every way out of EvaluateLine, including a program end
// that unwinds through it: the pool goes back to its mark, the trap is off.
struct TrapScope {
    std::size_t mark = NodePoolMark();
    TrapScope() { numeric::TrapArmed = true; }
    ~TrapScope()
    {
        numeric::TrapArmed = false;
        ReleaseNodes(mark);
    }
    TrapScope(const TrapScope&) = delete;
    TrapScope& operator=(const TrapScope&) = delete;
};

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// "Rn=" at the front, or a line that is exactly "Rn": the register index, or
// -1 when the line has no prefix.
int RegisterPrefix(const ShortText& line)
{
    if (line.length < 2 || line[1] != 'R' || !IsDigit(line[2]))
        return -1;
    if (line.length == 2 || (line.length >= 4 && line[3] == '='))
        return line[2] - '0';
    return -1;
}

// Evaluates the pre-processed list into the outcome: the value stored in
// its register, or in statistics mode the data point accumulated.
void ReduceAndStore(ParseState& state, PointWeight weight, Evaluation& outcome)
{
    TokenNode* head = state.head;
    TokenNode* tail = state.tail;
    ListBounds whole{head, tail};
    std::uint8_t count = EvaluateTokens(whole, StatMode != 0, 1, ReformattedLine.length);
    if (StatMode == 0) {
        numeric::RegisterBank[outcome.register_index] = head->value;
        outcome.result = head->value;
        return;
    }
    outcome.register_index = 0;
    if (count > 2)
        RaiseEvalError(head->next->next->next->position, WrongParameterCount);
    CalcNumber x = head->value;
    ErrorPosition = ReformattedLine.length;
    CalcNumber y = count == 2 ? tail->value : CalcNumber{};
    CalcNumber w = CalcNumber::FromInt(static_cast<std::int32_t>(weight));
    outcome.result = numeric::StatUpdate(x, y, w);
}

} // namespace

void InitEngine(TextOutput output)
{
    ReformattedLine.Clear();
    ErrorPosition = 0;
    Output = output;
}

void RaiseEvalError(std::uint8_t position, ErrorCode code)
{
    ErrorPosition = position;
    numeric::RaiseFault(code);
}

// The program is ending: the evaluation will not resume, so a fault in a
// later exit procedure must take the ordinary exit path, not the trap.
void EvaluationExitHook()
{
    numeric::TrapArmed = false;
    if (Output != nullptr)
        Output("program termination in evaluate\r\n");
    dosio::SetExitProc(SavedExitProc);
}

Evaluation EvaluateLine(const ShortText& line, PointWeight weight)
{
    Evaluation outcome;
    ParseState& state = LineState;
    state.Reset({});
    LoadUpperStripped(state.input, line);
    int prefix = RegisterPrefix(state.input);
    if (prefix >= 0) {
        outcome.register_index = static_cast<std::uint8_t>(prefix);
        if (state.input.length >= 4) {
            state.parsed.Assign(state.input.View().substr(0, 3));
            state.next_index = 4;
            StatMode = 0;
        }
    }

    SavedExitProc = dosio::GetExitProc();
    // Armed inside the try: a fault raised while the trap is armed always
    // finds this handler. The scope has released the pool and disarmed the
    // trap when the handler runs.
    try {
        TrapScope trap;
        dosio::SetExitProc(EvaluationExitHook);
        Preprocess(state);
        ReduceAndStore(state, weight, outcome);
    } catch (const numeric::Fault& fault) {
        ReformatAfterFailure(state);
        outcome.result = CalcNumber{};
        outcome.error_code = fault.code;
    }
    dosio::SetExitProc(SavedExitProc);
    return outcome;
}

} // namespace numora::engine
