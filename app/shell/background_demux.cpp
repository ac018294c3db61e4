/*
 * Runs a blocking demux call on a worker thread while a local event loop keeps the caller's window
 * events flowing.
 */
#include "shell/background_demux.h"

#include <QEventLoop>
#include <QThread>

namespace plexwright {

DemuxFunction demuxWhileResponsive(DemuxFunction demux) {
  return [demux](const std::string &input, const std::string &output, int32_t pid) -> int32_t {
    int32_t result = -1;
    QEventLoop loop;
    QThread *worker = QThread::create([&] { result = demux(input, output, pid); });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is emitted from the still-running thread, so it must be joined before the delete.
    worker->wait();
    delete worker;
    return result;
  };
}

}  // namespace plexwright
