/*
 * Tags each discovery provider with the way it finds peers.
 */
#pragma once

namespace corvane {

enum class CorvaneDiscoveryMethod { mdns, broadcast };

} // namespace corvane
