#pragma once

#include <QString>

namespace tavir {

//! A shared library of the outside world loaded at run time. Only an absolute path is loaded (a
//! bare name would be looked up along the system's search path); the library is released when the
//! object goes.
class SharedLibrary
{
public:
    //! Loads the file; false (with the reason in error()) when the path is not absolute, the file
    //! is missing or the system cannot load it.
    bool load(const QString &absolutePath);
    ~SharedLibrary();
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    bool isLoaded() const noexcept { return m_handle != nullptr; }
    //! The address of an export, or nullptr when the library lacks it.
    void *symbol(const char *name) const;
    //! Releases the library now.
    void unload();
    //! Why the last load failed.
    const QString &error() const noexcept { return m_error; }

private:
    void *m_handle = nullptr;
    QString m_error;
};

} // namespace tavir
