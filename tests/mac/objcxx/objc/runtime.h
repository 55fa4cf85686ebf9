// Debian's GNUstep is built on GCC's Objective-C runtime. Its runtime header is usable in
// clang's GNUstep (ARC-capable) runtime mode except for one inline function that reads a
// field through `id`, which that mode forbids. The function's header text is renamed away
// with a parameter type that allows the read, and the function is declared again as the
// system declares it. Only for compile checks; nothing is linked against it.
#define object_getClass(parameter) tamsorel_object_getClass_unused(struct objc_object* object)
#include_next <objc/runtime.h>
#undef object_getClass
Class object_getClass(id object);
