#pragma once
// Hands the model-4 threads' events to the UI thread as queued calls on the
// receiver's thread: the worker only posts and never waits for the UI. The
// NetSender must be destroyed (its threads stopped) before the receiver; a
// call still queued when the receiver goes is dropped by Qt with it.
#include <QObject>
#include <functional>

#include "link/net_send_thread.h"

NetSendSink QueuedNetSendSink(QObject* receiver, std::function<void(const NetSendEvent&)> apply);
