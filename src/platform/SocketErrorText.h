#pragma once

#include <string>

namespace trawlet {

// The calling thread's last socket error, as a code of the socket error table
// (the Windows socket codes the texts are written for). Socket operations set
// it from errno when they fail.
int GetLastSocketError();
void SetLastSocketError(int code);

// The table code for an errno value; 0 for 0. An errno with no counterpart of
// its own maps to WSASYSCALLFAILURE, so a failure never passes for success.
int SocketErrorFromErrno(int errnoValue);

// Sets the thread's last socket error from errno; the socket operations call
// it right after a failed system call.
void SetLastSocketErrorFromErrno();

// "NAME\nDescription" for the thread's last socket error. A code the table does
// not list gives an empty text and resets the last error to 0.
std::string SocketErrorText();

// Whether `text` is the error text of a refused permission (WSAEACCES: EACCES
// or EPERM), the failure a missing capture privilege gives.
bool IsPermissionDeniedText(const std::string& text);

}  // namespace trawlet
