// num40 on the scripted machine: the escape sequence on handle 1, mode 0 and
// the yellow-on-blue fill.
#include "dosio/scripted.h"
#include "mode40/mode40.h"

#include <gtest/gtest.h>

namespace numora::mode40 {
namespace {

namespace scripted = dosio::scripted;

TEST(SetFortyColumns, WritesTheSequenceThenSwitchesAndPaintsTheScreen)
{
    // Start from a dirty 80-column screen with the cursor away from home.
    scripted::Start();
    dosio::SetCursorPos(0, dosio::MakeCursor(12, 30));
    dosio::WriteCharAttribute(0, 'x', 0x4F, 2000);
    SetFortyColumns();
    EXPECT_EQ(scripted::StandardOutput(), "\x1B[1;33;44m");
    dosio::VideoState video = dosio::GetVideoMode();
    EXPECT_EQ(video.mode, 0);
    EXPECT_EQ(video.columns, 40);
    EXPECT_EQ(dosio::GetCursorPos(0), dosio::MakeCursor(0, 0));
    for (std::uint16_t i = 0; i < FillWords; ++i) {
        std::uint16_t word =
            dosio::PeekVideo(dosio::ColourSegment, static_cast<std::uint16_t>(2 * i));
        ASSERT_EQ(word, 0x1E00) << "word " << i;
    }
    EXPECT_NE(dosio::PeekVideo(dosio::ColourSegment, 2 * FillWords), 0x1E00)
        << "the fill stops after 2048 words";
    for (std::uint8_t row = 0; row < 25; ++row)
        EXPECT_EQ(scripted::Cell(row, 39), 0x1E00) << "row " << int(row);
}

} // namespace
} // namespace numora::mode40
