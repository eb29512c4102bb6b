#include "shell/freeimage_on_demand.h"

#if defined(__x86_64__) && defined(__ELF__)

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

// Each function's trampoline jumps through a slot of its own; until the
// library is loaded the slot is null and the trampoline takes the slow way:
// it saves the argument registers, has dipbench_freeimage_resolve() load the
// library and fill every slot, restores them and jumps. Written here rather
// than taken from a tool that generates such stubs (Implib.so): none is
// packaged for Debian, and this is the whole of it. Symbols stay hidden, so
// that the library, once loaded, binds its own calls to its own functions.
#define DIPBENCH_FREEIMAGE_FUNCTION(name) \
    extern "C" __attribute__((visibility("hidden"))) void* dipbench_slot_##name;
#include "shell/freeimage_functions.inc"
#undef DIPBENCH_FREEIMAGE_FUNCTION

#define DIPBENCH_FREEIMAGE_FUNCTION(name) void* dipbench_slot_##name = nullptr;
#include "shell/freeimage_functions.inc"
#undef DIPBENCH_FREEIMAGE_FUNCTION

extern "C" __attribute__((visibility("hidden"), used)) void* dipbench_freeimage_resolve(void** slot);

#define DIPBENCH_FREEIMAGE_FUNCTION(name)                  \
    asm(".text\n"                                          \
        ".globl " #name "\n"                               \
        ".hidden " #name "\n"                              \
        ".type " #name ", @function\n" #name ":\n"         \
        "    movq dipbench_slot_" #name "(%rip), %r11\n"   \
        "    testq %r11, %r11\n"                           \
        "    jz 1f\n"                                      \
        "    jmp *%r11\n"                                  \
        "1:  leaq dipbench_slot_" #name "(%rip), %r11\n"   \
        "    jmp dipbench_freeimage_slow\n"                \
        ".size " #name ", . - " #name "\n");
#include "shell/freeimage_functions.inc"
#undef DIPBENCH_FREEIMAGE_FUNCTION

// Entered by a jump from a trampoline, with the caller's stack as the call
// left it (16-byte aligned less the return address) and the slot in r11.
// Integer arguments travel in rdi, rsi, rdx, rcx, r8 and r9 (and al counts
// the vector registers of a variadic call), floating-point ones in xmm0 to
// xmm7; arguments beyond those are on the stack, which stays as it was.
asm(".text\n"
    ".type dipbench_freeimage_slow, @function\n"
    "dipbench_freeimage_slow:\n"
    "    subq $200, %rsp\n"
    "    movq %rdi, 0(%rsp)\n"
    "    movq %rsi, 8(%rsp)\n"
    "    movq %rdx, 16(%rsp)\n"
    "    movq %rcx, 24(%rsp)\n"
    "    movq %r8, 32(%rsp)\n"
    "    movq %r9, 40(%rsp)\n"
    "    movq %rax, 48(%rsp)\n"
    "    movdqu %xmm0, 64(%rsp)\n"
    "    movdqu %xmm1, 80(%rsp)\n"
    "    movdqu %xmm2, 96(%rsp)\n"
    "    movdqu %xmm3, 112(%rsp)\n"
    "    movdqu %xmm4, 128(%rsp)\n"
    "    movdqu %xmm5, 144(%rsp)\n"
    "    movdqu %xmm6, 160(%rsp)\n"
    "    movdqu %xmm7, 176(%rsp)\n"
    "    movq %r11, %rdi\n"
    "    call dipbench_freeimage_resolve\n"
    "    movq %rax, %r11\n"
    "    movq 0(%rsp), %rdi\n"
    "    movq 8(%rsp), %rsi\n"
    "    movq 16(%rsp), %rdx\n"
    "    movq 24(%rsp), %rcx\n"
    "    movq 32(%rsp), %r8\n"
    "    movq 40(%rsp), %r9\n"
    "    movq 48(%rsp), %rax\n"
    "    movdqu 64(%rsp), %xmm0\n"
    "    movdqu 80(%rsp), %xmm1\n"
    "    movdqu 96(%rsp), %xmm2\n"
    "    movdqu 112(%rsp), %xmm3\n"
    "    movdqu 128(%rsp), %xmm4\n"
    "    movdqu 144(%rsp), %xmm5\n"
    "    movdqu 160(%rsp), %xmm6\n"
    "    movdqu 176(%rsp), %xmm7\n"
    "    addq $200, %rsp\n"
    "    jmp *%r11\n"
    ".size dipbench_freeimage_slow, . - dipbench_freeimage_slow\n");

namespace {

struct Function {
    const char* name;
    void** slot;
};

constexpr Function kFunctions[] = {
#define DIPBENCH_FREEIMAGE_FUNCTION(name) {#name, &dipbench_slot_##name},
#include "shell/freeimage_functions.inc"
#undef DIPBENCH_FREEIMAGE_FUNCTION
};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "dipbench: %s\n", what);
    std::abort();
}

void Load()
{
    // Global, as a linked library's symbols are: its libtiff's message
    // handlers are looked up by name (freeimage_library.cpp).
    void* library = dlopen(DIPBENCH_FREEIMAGE_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    if (!library) Fail(dlerror());
    for (const Function& function : kFunctions) {
        void* address = dlsym(library, function.name);
        if (!address) Fail(dlerror());
        // A trampoline reads its slot without a lock: a plain aligned store
        // is seen whole, and every slot is set before any caller that found
        // one null leaves the once-only load below.
        __atomic_store_n(function.slot, address, __ATOMIC_RELEASE);
    }
}

std::once_flag g_loaded;

}  // namespace

void* dipbench_freeimage_resolve(void** slot)
{
    std::call_once(g_loaded, Load);
    return __atomic_load_n(slot, __ATOMIC_ACQUIRE);
}

namespace shell {

void LoadFreeImage()
{
    std::call_once(g_loaded, Load);
}

}  // namespace shell

#else

namespace shell {

// Elsewhere the program is linked against the library itself.
void LoadFreeImage() {}

}  // namespace shell

#endif
