// One include from one library's place in the order of the folders: built by
// FolderOrder.cmake for each probe in tests/CMakeLists.txt, it includes the
// header SOL_PROBE_HEADER names with only the include paths of the library
// the probe links.
#include SOL_PROBE_HEADER
