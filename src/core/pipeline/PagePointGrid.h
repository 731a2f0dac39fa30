#pragma once
// Points of a page (centres of text objects, corners of boxes) in a grid of cells, so that
// the points inside a rectangle are found by reading only the cells the rectangle covers:
// a step done for every block of a page then costs what its blocks hold, not blocks times
// points.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/pdf/PdfTypes.h"

namespace pdft {

class TPagePointGrid {
public:
  // ACell: cell edge in the points' unit. Points that are not numbers are left out.
  explicit TPagePointGrid(std::vector<TPdfPoint> APoints, double ACell = 36) : FPoints(std::move(APoints)) {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const TPdfPoint& p : FPoints) {
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
      if (!any) {
        x0 = x1 = p.X;
        y0 = y1 = p.Y;
        any = true;
      }
      x0 = std::min(x0, p.X), x1 = std::max(x1, p.X), y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
    }
    if (!any) return;
    FLeft = x0;
    FBottom = y0;
    // Points far apart (a damaged file) make the cells larger, never the grid.
    const double limit = 4.0 * static_cast<double>(FPoints.size()) + 64;
    FCell = ACell > 0 ? ACell : 36;
    while (((x1 - x0) / FCell + 1) * ((y1 - y0) / FCell + 1) > limit) FCell *= 2;
    FColumns = static_cast<long long>((x1 - x0) / FCell) + 1;
    FRows = static_cast<long long>((y1 - y0) / FCell) + 1;
    FCells.assign(static_cast<size_t>(FColumns * FRows), {});
    for (size_t i = 0; i < FPoints.size(); ++i) {
      const TPdfPoint& p = FPoints[i];
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
      FCells[static_cast<size_t>(Row(p.Y) * FColumns + Column(p.X))].push_back(static_cast<int>(i));
    }
  }

  // Calls AVisit(index) for every point strictly inside the rectangle (Left < x < Right,
  // Bottom < y < Top), cell by cell: in no particular order.
  template <class F>
  void ForEachInside(const TPdfRect& R, F&& AVisit) const {
    if (FCells.empty() || !(R.Right > R.Left) || !(R.Top > R.Bottom)) return;
    const long long c0 = std::max(0LL, Column(R.Left)), c1 = std::min(FColumns - 1, Column(R.Right));
    const long long r0 = std::max(0LL, Row(R.Bottom)), r1 = std::min(FRows - 1, Row(R.Top));
    for (long long row = r0; row <= r1; ++row)
      for (long long col = c0; col <= c1; ++col)
        for (int i : FCells[static_cast<size_t>(row * FColumns + col)]) {
          const TPdfPoint& p = FPoints[static_cast<size_t>(i)];
          if (R.Left < p.X && p.X < R.Right && R.Bottom < p.Y && p.Y < R.Top) AVisit(i);
        }
  }

private:
  long long Column(double AX) const { return Clamp((AX - FLeft) / FCell, FColumns); }
  long long Row(double AY) const { return Clamp((AY - FBottom) / FCell, FRows); }
  // A cell number, held to -1 ... ACount (outside the grid) so huge values cannot overflow.
  static long long Clamp(double ACell, long long ACount) {
    if (!(ACell >= 0)) return -1;
    if (ACell >= static_cast<double>(ACount)) return ACount;
    return static_cast<long long>(ACell);
  }

  std::vector<TPdfPoint> FPoints;
  std::vector<std::vector<int>> FCells;
  double FLeft = 0, FBottom = 0, FCell = 36;
  long long FColumns = 0, FRows = 0;
};

}  // namespace pdft
