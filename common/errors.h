#pragma once

#include <stdexcept>
#include <string>

namespace corvane {

// Every failure of the system derives from this, so callers can show what() as the
// failure's description.
class CorvaneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Something missing or in the wrong state.
class StateError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// Stored or received data that does not read.
class FormatError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// A sealed box that does not open under the given key and ids.
class AuthenticationError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

class TimeoutError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// A file that cannot be read, written or removed; what() names the file and the reason.
class FileError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

class FileNotFoundError : public FileError {
public:
    using FileError::FileError;
};

// A long operation stopped because its owner asked it to; what() is "Cancelled".
class CancelledError : public CorvaneError {
public:
    CancelledError()
        : CorvaneError("Cancelled") {}
};

// An invalid argument; what() is the message alone, name() the argument it concerns.
class ArgumentError : public CorvaneError {
public:
    ArgumentError(std::string name, const std::string& message)
        : CorvaneError(message)
        , m_name(std::move(name)) {}

    const std::string& name() const noexcept { return m_name; }

private:
    std::string m_name;
};

} // namespace corvane
