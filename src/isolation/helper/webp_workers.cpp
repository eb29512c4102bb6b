#include "isolation/helper/webp_workers.h"

#include <cstring>

// libwebp's worker interface (src/utils/thread_utils.h in its sources) is
// exported by the shared library but not in its installed headers; these are
// its declarations, unchanged since libwebp 0.5 and part of libwebp.so.7's
// ABI.
extern "C" {

enum WebPWorkerStatus { kNotOk = 0, kOk, kWork };
using WebPWorkerHook = int (*)(void*, void*);

struct WebPWorker {
    void* impl_;
    WebPWorkerStatus status_;
    WebPWorkerHook hook;
    void* data1;
    void* data2;
    int had_error;
};

struct WebPWorkerInterface {
    void (*Init)(WebPWorker* worker);
    int (*Reset)(WebPWorker* worker);
    int (*Sync)(WebPWorker* worker);
    void (*Launch)(WebPWorker* worker);
    void (*Execute)(WebPWorker* worker);
    void (*End)(WebPWorker* worker);
};

int WebPSetWorkerInterface(const WebPWorkerInterface* winterface);
}

namespace isolation {
namespace {

// The same steps as libwebp's own build without threads: the worker is a
// record of its hook, Launch runs the hook at once, Sync reports its result.
void Init(WebPWorker* worker)
{
    std::memset(worker, 0, sizeof *worker);
    worker->status_ = kNotOk;
}

int Sync(WebPWorker* worker)
{
    return !worker->had_error;
}

int Reset(WebPWorker* worker)
{
    worker->had_error = 0;
    if (worker->status_ < kOk) worker->status_ = kOk;
    return Sync(worker);
}

void Execute(WebPWorker* worker)
{
    if (worker->hook) worker->had_error |= !worker->hook(worker->data1, worker->data2);
}

void End(WebPWorker* worker)
{
    worker->status_ = kNotOk;
}

constexpr WebPWorkerInterface kInline = {Init, Reset, Sync, Execute, Execute, End};

}  // namespace

void RunWebPWorkersInline()
{
    // Refused only for an interface with a missing function.
    WebPSetWorkerInterface(&kInline);
}

}  // namespace isolation
