/*
 * Wraps dlopen, dlsym and dlclose around a single handle, null when nothing is loaded. load() lets
 * go of the former library before it checks the new path, so a failed load leaves none. Addresses
 * got from symbol() must not be used after unload() or the destructor.
 */
#include "platform/outside/shared_library.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace tavir {

bool SharedLibrary::load(const QString &absolutePath)
{
    unload();
    m_error.clear();
    if (absolutePath.isEmpty() || !QDir::isAbsolutePath(absolutePath)) {
        m_error = QStringLiteral("caminho não absoluto");
        return false;
    }
    if (!QFileInfo(absolutePath).isFile()) {
        m_error = QStringLiteral("arquivo não encontrado");
        return false;
    }
    // RTLD_LOCAL: the library's symbols never resolve anything of the program or of another load.
    m_handle = ::dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror() forgets its message once read, so it is called once and the result kept.
        const char *why = ::dlerror();
        m_error = why ? QString::fromLocal8Bit(why) : QStringLiteral("falha ao carregar");
        return false;
    }
    return true;
}

SharedLibrary::~SharedLibrary()
{
    unload();
}

void *SharedLibrary::symbol(const char *name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

void SharedLibrary::unload()
{
    if (m_handle) {
        ::dlclose(m_handle);
        // Makes a second unload(), such as the destructor's, do nothing.
        m_handle = nullptr;
    }
}

} // namespace tavir
