#pragma once
// Permission tests that also hold when the tests run as root (as in CI), where no file permission
// binds the process.
#include <functional>

namespace testsupport
{
// The user and group that own nothing: what runs as them meets every permission.
constexpr unsigned kNobody = 65534;

// Runs `body` bound by file permissions and returns its result (0 to 254): as root, in a forked
// child that first drops to kNobody; otherwise here. -1 when the child could not drop its rights
// or did not end normally. The child's failures do not reach the test framework, so `body`
// reports through its result; the paths it uses must be reachable by kNobody.
int AsUnprivileged(const std::function<int()>& body);
} // namespace testsupport
