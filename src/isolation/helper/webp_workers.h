#pragma once

namespace isolation {

// Makes libwebp run the work it would hand to a second thread on the
// calling thread instead. libwebp decodes pictures 512 or more pixels wide
// with a filtering thread when asked to (and the library asks); starting a
// thread inside the sandbox kills the helper, so the decode of every such
// WebP file failed. The pixels are the same either way. Call before the
// sandbox.
void RunWebPWorkersInline();

}  // namespace isolation
