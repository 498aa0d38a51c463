// The host's view of the text screen: its size, and the rectangle a program
// keeps in view on a host smaller than the screen (the terminal's VT screen
// places its view by it).
#include "dosio/machine.h"

#include <algorithm>

namespace numora::dosio {

ViewRect ViewFocus;

ViewSize LocalGetViewSize()
{
    std::uint8_t columns = 80;
    std::uint8_t rows = 25;
    ModeGeometry(Video.mode, columns, rows);
    ViewSize view{columns, rows};
    if (ActiveBackend.screen.view_size != nullptr) {
        int host_columns = columns;
        int host_rows = rows;
        ActiveBackend.screen.view_size(host_columns, host_rows);
        view.columns = static_cast<std::uint8_t>(std::clamp<int>(host_columns, 1, columns));
        view.rows = static_cast<std::uint8_t>(std::clamp<int>(host_rows, 1, rows));
    }
    return view;
}

void LocalKeepInView(CursorPos top_left, CursorPos bottom_right)
{
    ViewFocus = {true, top_left, bottom_right};
}

ViewSize GetViewSize()
{
    Regs regs;
    Dispatch(Service::GetViewSize, regs);
    return {Low(regs.ax), High(regs.ax)};
}

void KeepInView(CursorPos top_left, CursorPos bottom_right)
{
    Regs regs;
    regs.cx = top_left;
    regs.dx = bottom_right;
    Dispatch(Service::KeepInView, regs);
}

} // namespace numora::dosio
