#pragma once
// Holds scripted replies of a FakeHttpServer back until opened, so that a test can read the
// state before the answer: the transport may otherwise answer before the call that asked
// has returned (an answer that is in when its caller awaits it is taken at once).
#include <future>

#include "support/FakeHttpServer.h"

namespace velmo::test {

struct ReplyGate {
    std::promise<void> opening;
    std::shared_future<void> opened = opening.get_future().share();
    bool isOpen = false;
    void open() {
        if (!isOpen)
            opening.set_value();
        isOpen = true;
    }
    ~ReplyGate() { open(); }
    FakeHttpServer::Handler hold(FakeHttpServer::Reply reply) const {
        return [opened = opened, reply](const FakeHttpServer::Request&) {
            opened.wait();
            return reply;
        };
    }
};

}  // namespace velmo::test
