// The id of a process that has ended and been reaped: no process of that id
// runs (the system does not give the number again at once).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

inline pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}
