// The tag bitmaps (every BitmapId), drawn in code to the sizes of the tags.
#pragma once

#include <QImage>

namespace kestrel {

// The picture of a bitmap id (BitmapId); a null image for an unknown id.
const QImage& tag_bitmap(int bitmap_id);

}  // namespace kestrel
