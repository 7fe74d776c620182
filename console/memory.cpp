// g++ emits calls to these for struct copies and zeroing; there is no libc.
// ES = DS whenever C++ runs, so the string instructions see near memory.
#include <stddef.h>
#include <stdint.h>

extern "C" void* memcpy(void* dst, const void* src, size_t n) {
    void* ret = dst;
    asm volatile("rep movsb (%%si), %%es:(%%di)" : "+D"(dst), "+S"(src), "+c"(n)::"memory");
    return ret;
}

extern "C" void* memset(void* dst, int v, size_t n) {
    void* ret = dst;
    asm volatile("rep stosb %%al, %%es:(%%di)" : "+D"(dst), "+c"(n) : "a"(v) : "memory");
    return ret;
}
