// Pre-processor: turns one upper-cased, space-free line into the token list
// and the reformatted line, left to right, one recognised token at a time.
#pragma once

#include "base/short_text.h"
#include "calc/engine/token_list.h"

#include <cstdint>
#include <string_view>

namespace numora::engine {

// Replaces "a".."z" by "A".."Z"; every other byte stays.
void UpperCaseText(ShortText& text);
// Deletes every space (20h).
void StripSpaces(ShortText& text);
// `line` (cut to 255 characters) upper-cased and without its spaces, as
// UpperCaseText then StripSpaces leave it, into `text`.
void LoadUpperStripped(ShortText& text, std::string_view line);
// The same for a line in a text, whose every place can be read: quicker.
void LoadUpperStripped(ShortText& text, const ShortText& line);
// Decimal digits of `value`, "-" in front when negative.
ShortText IntToText(std::int16_t value);
// Tidies the text of an accepted number: "0" before a leading ".", no
// trailing fraction zeros or point, the exponent as "E" and its plain value.
void CleanNumberText(ShortText& text);

// The name table in recognition order: the operators and punctuation, then
// the function names, each with its code.
struct NameEntry {
    std::string_view text;
    TokenCode code;
};
extern const std::array<NameEntry, 9> OperatorNames;
extern const std::array<NameEntry, 56> FunctionNames;

// Working state of one pre-processing run.
struct ParseState {
    ShortText input; // the working line; RemainingInput is input[next_index..]
    std::size_t next_index = 1;
    ShortText parsed;          // ParsedText
    TokenNode* head = nullptr; // first token
    TokenNode* tail = nullptr; // last token

    // Where the token being recognised began, in the input and in the parsed
    // text, while recognition runs: a failure's reformatted line is built
    // from them only when one occurs.
    bool recognising = false;
    std::size_t token_index = 1;
    std::uint8_t token_parsed = 0;

    // A fresh state for `line`: nothing parsed, no tokens, nothing being
    // recognised. The texts' storage is not cleared, only their lengths.
    void Reset(std::string_view line)
    {
        input.Assign(line);
        next_index = 1;
        parsed.Clear();
        head = nullptr;
        tail = nullptr;
        recognising = false;
    }
};

// Recognises all of the remaining input into tokens; leaves ReformattedLine
// as the parsed text. Raises SyntaxError, ConstantOutOfRange, InvalidConstant, NoTokenFault (and
// NodeStorageFault from AppendToken).
void Preprocess(ParseState& state);
// After a failure inside Preprocess: ReformattedLine becomes the parsed text
// before the failing token followed by the input not yet recognised.
void ReformatAfterFailure(ParseState& state);

} // namespace numora::engine
