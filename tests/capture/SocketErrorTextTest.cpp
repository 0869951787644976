/*
 * Checks the socket error helpers: SetLastSocketError and GetLastSocketError keep one code per
 * thread, SocketErrorText turns a listed code into its name, a line feed and its description, and
 * SocketErrorFromErrno maps errno values onto those codes. kTable gives the expected text for each
 * listed code, written out here independently of the program's own table.
 */
#include "platform/SocketErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

namespace trawlet {
namespace {

// One expected entry: the numeric code, its symbolic name and its description text.
struct ErrorRow {
    int code;
    const char* name;
    const char* description;
};

// Transcribed from the error table on its own, so that a mistyped text in the
// program shows up here.
constexpr ErrorRow kTable[] = {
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

TEST(SocketErrorText, EveryTableCodeGivesNameLineFeedDescription)
{
    for (const ErrorRow& row : kTable) {
        // Each row sets its code first, because SocketErrorText reads the calling thread's last
        // error.
        SetLastSocketError(row.code);
        EXPECT_EQ(SocketErrorText(), std::string(row.name) + "\n" + row.description) << row.code;
        // Reading the text for a listed code leaves that code in place.
        EXPECT_EQ(GetLastSocketError(), row.code);
    }
}

TEST(SocketErrorText, UnlistedCodeGivesEmptyTextAndResetsTheCode)
{
    // Zero, two codes that fall in gaps of the table, and a negative value must all count as
    // unlisted.
    for (const int code : {0, 10009, 10063, -1}) {
        SetLastSocketError(code);
        EXPECT_EQ(SocketErrorText(), "") << code;
        // Asking for the text of an unlisted code resets the last error to 0.
        EXPECT_EQ(GetLastSocketError(), 0) << code;
    }
}

TEST(SocketErrorText, ErrnoMapsOntoTheTableCodes)
{
    // Pairs of an errno value and the code SocketErrorFromErrno must return; 0 stays 0, and EACCES
    // and EPERM share one code.
    const struct {
        int errnoValue;
        int code;
    } cases[] = {
        {0, 0},
        {EADDRNOTAVAIL, 10049},
        {EOPNOTSUPP, 10045},
        {ENOTCONN, 10057},
        {EACCES, 10013},
        {EPERM, 10013},
        {ECONNREFUSED, 10061},
        {EMSGSIZE, 10040},
        {EAGAIN, 10035},
        {EBADF, 10038},
        {EINTR, 10004},
        // No counterpart of its own: still a failure with a text.
        {ENOENT, 10107},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(SocketErrorFromErrno(one.errnoValue), one.code) << one.errnoValue;
    }
}

TEST(SocketErrorText, LastErrorBelongsToTheCallingThread)
{
    // Set on the test thread only; a fresh thread must start at 0 and leave this value untouched.
    SetLastSocketError(10049);
    int seenOnOtherThread = -1;
    std::thread([&] { seenOnOtherThread = GetLastSocketError(); }).join();
    EXPECT_EQ(seenOnOtherThread, 0);
    EXPECT_EQ(GetLastSocketError(), 10049);
}

}  // namespace
}  // namespace trawlet
