#pragma once

// The library is built with hidden symbols; only the classes marked with
// MYOTRACE_API are visible to programs that link it. The engine's internal
// events and observers stay private, so a program may use the same class
// names for its own events.
#define MYOTRACE_API __attribute__((visibility("default")))
