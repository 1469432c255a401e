#pragma once
// What the DI/DO monitor and settings pages build alike: their two grids (inputs above, outputs
// below) and their rows, the busy bar, the offline warning at opening, and the grid-row-to-line
// lookup.
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class CDiDoItem;
class CMiniGridCtrl;
class CMyProgressCtrl;
class QWidget;
namespace platform {
class GridItem;
class GridRow;
}

struct DiDoColumn {
    const char *caption;  // UTF-8, looked up in the page's language section
    int width;
};

// A centred grid with the given columns, a shown child of `page` with control id `id`.
CMiniGridCtrl *MakeDiDoGrid(QWidget *page, int id, const QString &langSection, const std::vector<DiDoColumn> &columns);
// The page's hidden progress bar (control 255).
CMyProgressCtrl *MakeDiDoProgress(QWidget *page);
// The message both pages show when they open without a drive.
void WarnWhenOffline(QWidget *page);
// The line a grid row stands for, or -1 for a row outside the map.
int DiDoLineOfRow(const std::vector<int> &map, int row);
// Refills the grid: a row of `cells` cells, filled by `fill`, for every line that has a mode
// except `lacking` (a line the product lacks; -1: none); `rowLine` learns each row's line.
void FillDiDoGrid(CMiniGridCtrl *grid, const std::vector<CDiDoItem> &lines, int cells, int lacking,
                  std::vector<int> &rowLine,
                  const std::function<void(platform::GridRow *, int line, const CDiDoItem &)> &fill);
// The background of a cell that shows a choice of the user's the drive has not taken yet.
constexpr std::uint32_t kUnsentChoiceBack = 0x0000FFFF;  // yellow, as a COLORREF
// A cell that shows the option text of `value` and offers every option of the line, in the
// language in use; blank where DiDoValueShown(known) says no. `chosen`: the value is the user's
// choice not written yet, shown as changed. `drive`: what the drive holds, which the user turns
// a choice back to.
platform::GridItem *MakeDiDoChoice(const std::map<std::int32_t, QString> &options, std::int32_t value, bool known,
                                   bool chosen = false, std::optional<std::int32_t> drive = std::nullopt);
// The value of the option a cell MakeDiDoChoice made shows, when that is the user's choice: he put
// it there, or the cell was made with it as his. Empty when the cell shows what it was given as
// the drive's (or the project's) or a text that names no option. The option is found by its place
// in the cell's own list, whatever language the program speaks now.
std::optional<std::int32_t> DiDoCellChoice(const platform::GridItem *cell);
// Whether the cell shows a choice of the user's other than what the drive holds (drawn on
// kUnsentChoiceBack).
bool DiDoCellShowsChoice(const platform::GridItem *cell);
