/* Stand-in for the Darwin configure check, where zlib comes with the macOS SDK. */
#define ZLIB_VERSION "1.2.12"
