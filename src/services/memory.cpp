#include "services/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Memory {

void release()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace Memory
