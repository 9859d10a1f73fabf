/*
 * Computes window rectangles for tiling, cascading and the minimized row from the area's size
 * alone, clamping sizes and indexes that are zero or negative instead of failing.
 */
#include "WindowArrange.h"

#include <algorithm>

namespace hierman {

std::vector<ArrangeRect> TileRects(int count, int areaWidth, int areaHeight, bool horizontal) {
    std::vector<ArrangeRect> rects;
    if (count <= 0) return rects;
    const int length = std::max(horizontal ? areaHeight : areaWidth, 0);
    const int across = std::max(horizontal ? areaWidth : areaHeight, 1);
    // Example: three windows tiled horizontally in an area 100 pixels high get share 33 and rest
    // 1, so heights 34, 33 and 33 at y 0, 34 and 67.
    const int share = length / count;
    const int rest = length % count;
    int at = 0;
    for (int i = 0; i < count; ++i) {
        const int size = std::max(share + (i < rest ? 1 : 0), 1);
        // When the one-pixel minimums run past the area, start is held at its last pixel: three
        // windows over 2 pixels start at 0, 1 and 1.
        const int start = std::min(at, std::max(length - 1, 0));
        rects.push_back(horizontal ? ArrangeRect{0, start, across, size} : ArrangeRect{start, 0, size, across});
        at += size;
    }
    return rects;
}

ArrangeRect CascadeRect(int index, int areaWidth, int areaHeight, int step) {
    const int width = std::max(areaWidth, 1);
    const int height = std::max(areaHeight, 1);
    step = std::max(step, 1);
    // Example: a 400 by 300 area with step 30 has 300/2/30+1 = 6 places, so index 7 lands at 30,30
    // with size 370 by 270.
    const int places = std::min(width, height) / 2 / step + 1;
    const int at = std::max(index, 0) % places * step;
    return {at, at, width - at, height - at};
}

std::vector<ArrangeRect> IconRowRects(int count, int areaWidth, int areaHeight, int iconWidth, int iconHeight) {
    std::vector<ArrangeRect> rects;
    if (count <= 0 || iconWidth <= 0 || iconHeight <= 0) return rects;
    const int perRow = std::max(areaWidth / iconWidth, 1);
    for (int i = 0; i < count; ++i) {
        const int column = i % perRow;
        const int row = i / perRow;
        // Rows count up from the bottom: with 100 by 30 icons in a 250 by 400 area, two fit per
        // row, and index 2 goes to 0,340.
        rects.push_back({column * iconWidth, areaHeight - (row + 1) * iconHeight, iconWidth, iconHeight});
    }
    return rects;
}

}  // namespace hierman
