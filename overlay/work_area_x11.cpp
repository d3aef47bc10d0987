#include "overlay/work_area_x11.h"

#include <limits>

namespace {

constexpr unsigned long kFieldsPerDesktop = 4;

// Xlib hands each 32-bit item of a property over in a long; only its low 32 bits count.
int64_t Cardinal(long value) {
  return static_cast<int64_t>(static_cast<uint32_t>(value));
}

}  // namespace

bool WorkAreaForDesktop(const long* values, unsigned long count, long desktop, OverlayRect* area) {
  if (values == nullptr || count < kFieldsPerDesktop) {
    return false;
  }
  unsigned long index = 0;
  if (desktop > 0 && static_cast<unsigned long>(desktop) < count / kFieldsPerDesktop) {
    index = static_cast<unsigned long>(desktop);
  }
  const long* fields = values + index * kFieldsPerDesktop;
  const int64_t left = Cardinal(fields[0]);
  const int64_t top = Cardinal(fields[1]);
  const int64_t right = left + Cardinal(fields[2]);
  const int64_t bottom = top + Cardinal(fields[3]);
  // Any client may write the property: an area past the int32 range would overflow the
  // placement arithmetic, and an empty one places nothing.
  constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
  if (right == left || bottom == top || right > kLargest || bottom > kLargest) {
    return false;
  }
  *area = OverlayRect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                      static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
  return true;
}
