#pragma once
// Loading the ICMP echo service library at run time, the stand-in for
// LoadLibrary("icmp.dll") / GetProcAddress / FreeLibrary.
//
// The library is looked for beside the program (QCoreApplication's
// application folder, or the folder of /proc/self/exe when no application
// object exists). Tests point the loader at another file with
// SetIcmpLibraryPath.

#include <QString>

namespace platform {

// File name of the service library as the build places it beside the program.
inline constexpr const char* IcmpLibraryFileName = "libtarnwick-icmp.so";

// Entry-point names.
inline constexpr const char* IcmpCreateFileName = "IcmpCreateFile";
inline constexpr const char* IcmpCloseHandleName = "IcmpCloseHandle";
inline constexpr const char* IcmpSendEchoName = "IcmpSendEcho";
inline constexpr const char* IcmpGetLastErrorName = "GetLastError";

// The folder the running program lies in, without a trailing "/".
QString ProgramDir();

// The full path the next LoadIcmpLibrary opens.
QString IcmpLibraryPath();

// Makes LoadIcmpLibrary open `path` instead of the library beside the
// program; an empty text restores the default. Meant for tests.
void SetIcmpLibraryPath(const QString& path);

// dlopen of the service library: the handle, or nullptr when it does not load.
void* LoadIcmpLibrary();

// dlsym: the entry point, or nullptr when the library lacks it.
void* GetProcAddress(void* library, const char* name);

// dlclose; nullptr is ignored.
void FreeLibrary(void* library);

// Why this process can open no ICMP socket, and what would allow one, as
// one line for standard error; empty when it can open one. Tries both kinds
// (the datagram ping socket, the raw socket) and sends nothing.
QString IcmpSocketRefusal();

} // namespace platform
