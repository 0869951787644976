/*
 * Keeps a per-thread last socket error as a Windows socket code and turns it into readable text.
 * Failing operations translate errno through SocketErrorFromErrno into that code and store it.
 * SocketErrorText later looks the stored code up in a fixed table of name and description pairs.
 * The error lives in a thread_local, so a code set on one thread is seen only by that thread: the
 * set and the read must happen on the same thread.
 */
#include "platform/SocketErrorText.h"

#include <cerrno>

namespace trawlet {

namespace {

// Starts at 0 in every thread, and 0 has no table row, so SocketErrorText on a fresh thread gives
// an empty text.
thread_local int lastSocketError = 0;

// One row of the lookup table: the numeric code, plus the symbolic name and description that
// SocketErrorText joins into its two-line text.
struct ErrorRow {
    int code;
    const char* name;
    const char* description;
};

// Searched front to back by SocketErrorText, so codes must stay unique because the first match
// wins. Rows such as WSA_IO_PENDING are never produced by SocketErrorFromErrno and get their text
// only when set directly with SetLastSocketError.
constexpr ErrorRow kErrorRows[] = {
    {6, "WSA_INVALID_HANDLE", "Specified event object handle is invalid"},
    {8, "WSA_NOT_ENOUGH_MEMORY", "Insufficient memory available"},
    {87, "WSA_INVALID_PARAMETER", "One or more parameters are invalid"},
    {995, "WSA_OPERATION_ABORTED", "Overlapped operation aborted"},
    {996, "WSA_IO_INCOMPLETE", "Overlapped I/O event object not in signaled state"},
    {997, "WSA_IO_PENDING", "Overlapped operations will complete later"},
    {10004, "WSAEINTR", "Interrupted function call"},
    {10013, "WSAEACCES", "Permission Denied: Access in use"},
    {10014, "WSAEFAULT", "Bad address"},
    {10022, "WSAEINVAL", "Invalid argument"},
    {10024, "WSAEMFILE", "Too many open files"},
    {10035, "WSAEWOULDBLOCK", "Resource temporarily unavailable"},
    {10036, "WSAEINPROGRESS", "Operation now in progress"},
    {10037, "WSAEALREADY", "Operation already in progress"},
    {10038, "WSAENOTSOCK", "Socket operation on nonsocket"},
    {10039, "WSAEDESTADDRREQ", "Destination address required"},
    {10040, "WSAEMSGSIZE", "Message too long"},
    {10041, "WSAEPROTOTYPE", "Protocol wrong type for socket"},
    {10042, "WSAENOPROTOOPT", "Bad protocol option"},
    {10043, "WSAEPROTONOSUPPORT", "Protocol not supported"},
    {10044, "WSAESOCKTNOSUPPORT", "Socket type not supported"},
    {10045, "WSAEOPNOTSUPP", "Operation not supported"},
    {10046, "WSAEPFNOSUPPORT", "Protocol family not supported"},
    {10047, "WSAEAFNOSUPPORT", "Address family not supported by protocol family"},
    {10048, "WSAEADDRINUSE", "Address already in use"},
    {10049, "WSAEADDRNOTAVAIL", "Cannot assign requested address"},
    {10050, "WSAENETDOWN", "Network is down"},
    {10051, "WSAENETUNREACH", "Network is unreachable"},
    {10052, "WSAENETRESET", "Network dropped connection on reset"},
    {10053, "WSAECONNABORTED", "Software caused connection abort"},
    {10054, "WSAECONNRESET", "Connection reset by peer"},
    {10055, "WSAENOBUFS", "No buffer space available"},
    {10056, "WSAEISCONN", "Socket is already connected"},
    {10057, "WSAENOTCONN", "Socket is not connected"},
    {10058, "WSAESHUTDOWN", "Cannot send after socket shutdown"},
    {10060, "WSAETIMEDOUT", "Connection timed out"},
    {10061, "WSAECONNREFUSED", "Connection refused"},
    {10064, "WSAEHOSTDOWN", "Host is down"},
    {10065, "WSAEHOSTUNREACH", "No route to host"},
    {10067, "WSAEPROCLIM", "Too many processes"},
    {10091, "WSASYSNOTREADY", "Network subsystem is unavailable"},
    {10092, "WSAVERNOTSUPPORTED", "Winsock.dll version out of range"},
    {10093, "WSANOTINITIALISED", "Successful WSAStartup not yet performed"},
    {10101, "WSAEDISCON", "Graceful shutdown in progress"},
    {10107, "WSASYSCALLFAILURE", "System call failure"},
    {10109, "WSATYPE_NOT_FOUND", "Class type not found"},
    {11001, "WSAHOST_NOT_FOUND", "Host not found"},
    {11002, "WSATRY_AGAIN", "Nonauthoritative host not found"},
    {11003, "WSANO_RECOVERY", "This is a nonrecoverable error"},
    {11004, "WSANO_DATA", "Valid name, no data record of requested type"},
};

}  // namespace

int GetLastSocketError()
{
    return lastSocketError;
}

void SetLastSocketError(int code)
{
    lastSocketError = code;
}

// Several errno values fold into one code, so the mapping cannot be reversed: EACCES and EPERM
// both give 10013, and EMFILE and ENFILE both give 10024. Every nonzero code returned here has a
// row in kErrorRows, so SocketErrorText finds a text for anything this produces.
int SocketErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0: return 0;
    case ENOMEM: return 8;
    case ECANCELED: return 995;
    case EINTR: return 10004;
    case EACCES:
    // Both denials share WSAEACCES, which is what lets IsPermissionDeniedText recognise either
    // one.
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    case EAGAIN: return 10035;  // EWOULDBLOCK is the same value on Linux
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK:
    case EBADF: return 10038;  // a handle that is no socket (any more)
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;  // ENOTSUP too: the same value on Linux
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL:
    case ENODEV: return 10049;  // the interface that held the address is gone
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN:
    // Writing to a pipe or socket whose other end is closed is reported as a send after shutdown.
    case EPIPE: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    // Any errno not listed, ENOENT for example, becomes WSASYSCALLFAILURE.
    default: return 10107;
    }
}

// Must run straight after the failing call, before any other call can overwrite errno.
void SetLastSocketErrorFromErrno()
{
    lastSocketError = SocketErrorFromErrno(errno);
}

// A linear scan of kErrorRows. For code 10060 the result is WSAETIMEDOUT, a line feed, then
// Connection timed out.
std::string SocketErrorText()
{
    for (const ErrorRow& row : kErrorRows) {
        if (row.code == lastSocketError) {
            return std::string(row.name) + "\n" + row.description;
        }
    }
    // An unlisted code, including 0, is cleared so that later calls do not keep reporting it.
    lastSocketError = 0;
    return {};
}

bool IsPermissionDeniedText(const std::string& text)
{
    // rfind with position 0 only compares at the start, so this is a prefix test: the text must
    // begin with the WSAEACCES name, as SocketErrorText builds it.
    return text.rfind("WSAEACCES", 0) == 0;
}

}  // namespace trawlet
