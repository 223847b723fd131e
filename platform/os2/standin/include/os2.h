#pragma once
// The stand-in's declarations of the OS/2 control-program calls that skavn's OS/2 variant
// uses, so that the variant compiles and runs on a host without OS/2. On an OS/2 toolchain
// the system's own header of this name takes its place. Only what skavn calls is here, and
// the third of the 64-bit file calls that DOSCALLS offers together (DosSetFileSizeL), so that
// a look-up finds the set as the system gives it.

#include <cstdint>

// The system's calling convention (_System); the host's own is the stand-in's.
#define APIENTRY

extern "C" {

using ULONG = uint32_t;
using LONG = int32_t;
using USHORT = uint16_t;
using APIRET = ULONG;
using HFILE = ULONG;
using PHFILE = HFILE*;
using PULONG = ULONG*;
using PVOID = void*;
using PCSZ = const char*;
// The system's header gives LONGLONG as a 64-bit integer where INCL_LONGLONG is defined (else
// as a pair of 32-bit halves); the stand-in has only the integer.
using LONGLONG = int64_t;
using PLONGLONG = LONGLONG*;
using HMODULE = ULONG;
using PHMODULE = HMODULE*;
// What DosQueryProcAddr hands back; the caller converts it to the call's own type.
typedef int(APIENTRY* PFN)();
// Extended attributes are not modelled: the variant passes none.
struct EAOP2;
using PEAOP2 = EAOP2*;

// The packed date and time words of the file system.
struct FDATE {
  USHORT day : 5;
  USHORT month : 4;
  USHORT year : 7;  // since 1980
};
struct FTIME {
  USHORT twosecs : 5;
  USHORT minutes : 6;
  USHORT hours : 5;
};

// Information level 1 (FIL_STANDARD) of the path and file information calls.
struct FILESTATUS3 {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile;
  ULONG cbFileAlloc;
  ULONG attrFile;
};
static_assert(sizeof(FILESTATUS3) == 24, "the level 1 record is 24 bytes");

inline constexpr ULONG FIL_STANDARD = 1;
// The longest path, terminating zero included.
inline constexpr ULONG CCHMAXPATH = 260;
// Information level 5 of the path information query: the path's full name.
inline constexpr ULONG FIL_QUERYFULLNAME = 5;

// DosQueryHType: the kind of file behind a handle, in the low byte of its type.
inline constexpr ULONG HANDTYPE_FILE = 0x0000;
inline constexpr ULONG HANDTYPE_DEVICE = 0x0001;
inline constexpr ULONG HANDTYPE_PIPE = 0x0002;

// Results.
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NEGATIVE_SEEK = 131;
inline constexpr APIRET ERROR_WRITE_FAULT = 29;
inline constexpr APIRET ERROR_READ_FAULT = 30;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_BROKEN_PIPE = 109;
inline constexpr APIRET ERROR_OPEN_FAILED = 110;
inline constexpr APIRET ERROR_DISK_FULL = 112;
inline constexpr APIRET ERROR_INVALID_LEVEL = 124;
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr APIRET ERROR_MOD_NOT_FOUND = 126;
inline constexpr APIRET ERROR_PROC_NOT_FOUND = 127;
// What DosQueryProcAddr gives for an ordinal that the module does not export, as for the
// 64-bit file calls on OS/2 before Warp Server for e-business.
inline constexpr APIRET ERROR_INVALID_ORDINAL = 182;

// DosOpen: what to do when the file exists or is missing (fsOpenFlags) ...
inline constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
inline constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
inline constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;
// ... how it is opened (fsOpenMode) ...
inline constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
inline constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
inline constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
inline constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
inline constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr ULONG OPEN_FLAGS_NOINHERIT = 0x0080;
// ... and what it reports it did (pulAction).
inline constexpr ULONG FILE_EXISTED = 1;
inline constexpr ULONG FILE_CREATED = 2;
inline constexpr ULONG FILE_TRUNCATED = 3;

// File attributes.
inline constexpr ULONG FILE_NORMAL = 0x0000;
inline constexpr ULONG FILE_DIRECTORY = 0x0010;

// DosSetFilePtr origins.
inline constexpr ULONG FILE_BEGIN = 0;
inline constexpr ULONG FILE_CURRENT = 1;
inline constexpr ULONG FILE_END = 2;

// The standard handles.
inline constexpr HFILE HF_STDIN = 0;
inline constexpr HFILE HF_STDOUT = 1;
inline constexpr HFILE HF_STDERR = 2;

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2);
APIRET DosClose(HFILE hFile);
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
APIRET DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, PULONG pcbActual);
APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual);
APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr);
APIRET DosCreateDir(PCSZ pszDirName, PVOID peaop2);
// DOSCALLS ordinal 319: the handle of a module that the process has loaded.
APIRET DosQueryModuleHandle(PCSZ pszModname, PHMODULE phmod);
// DOSCALLS ordinal 321: a call of a module by its ordinal (pszName nullptr), or by name.
APIRET DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PFN* ppfn);

// The 64-bit file calls, DOSCALLS ordinals 981 (DosOpenL), 988 (DosSetFilePtrL) and 989
// (DosSetFileSizeL). Programs that run on older versions as well reach them only through
// DosQueryProcAddr, as skavn does: an import of them would keep the program from loading there.
APIRET DosOpenL(PCSZ pszFileName, PHFILE phf, PULONG pulAction, LONGLONG cbFile, ULONG ulAttribute,
                ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);
APIRET DosSetFilePtrL(HFILE hFile, LONGLONG ib, ULONG method, PLONGLONG ibActual);
APIRET DosSetFileSizeL(HFILE hFile, LONGLONG cbSize);

// DOSCALLS ordinal 223.
APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);
// DOSCALLS ordinal 219.
APIRET DosSetPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf,
                      ULONG flOptions);

}  // extern "C"
