/*
 * Resets an item by assigning a default-constructed one, name included.
 */
#include "lod/LODItem.h"

namespace sparks {

void LODItem::reset() { *this = LODItem{}; }

}  // namespace sparks
