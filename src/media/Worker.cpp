/*
 * Runs one body at a time on a named thread; the old thread is joined before its flag is lowered.
 */
#include "media/Worker.h"

#include <pthread.h>

void Worker::start(const std::string &name, std::function<void(const Worker &)> body)
{
    stop();
    _stop = false;
    _thread = std::thread([this, name, body = std::move(body)] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        body(*this);
    });
}

void Worker::stop()
{
    _stop = true;
    if (_thread.joinable())
        _thread.join();
}
