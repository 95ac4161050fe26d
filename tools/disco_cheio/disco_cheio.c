// A disk that fills, for the tests of a program that must survive one: preloaded (LD_PRELOAD)
// into the program under test only, it lets the regular files below TAVIR_TESTE_DISCO_PASTA grow
// by TAVIR_TESTE_DISCO_LIVRE bytes in all, then refuses every write that would grow one with
// ENOSPC, as a full disk does; writes over bytes a file already holds still go through. statvfs
// reports the room left for those folders.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

// The value -1 means the settings were not read yet; 0 is a real amount, a disk already full, so
// it cannot be the mark. Once read, the value only falls: shortening or deleting a file gives no
// room back.
static long long livre = -1;
static const char *pasta;
static size_t tamPasta;

// Called on first use through naPasta, so code that reads livre must have gone through naPasta
// before. Without TAVIR_TESTE_DISCO_LIVRE the room is 0 and the first growth is refused.
static void inicia(void)
{
    if (livre >= 0)
        return;
    pasta = getenv("TAVIR_TESTE_DISCO_PASTA");
    const char *l = getenv("TAVIR_TESTE_DISCO_LIVRE");
    tamPasta = pasta ? strlen(pasta) : 0;
    livre = l ? atoll(l) : 0;
}

static int naPasta(const char *caminho)
{
    inicia();
    // The character after the prefix must end the path or start a level below: with /tmp/d,
    // /tmp/d/x matches and /tmp/dois does not. The folder must therefore be given without a
    // closing slash.
    return pasta && tamPasta > 0 && strncmp(caminho, pasta, tamPasta) == 0 && (caminho[tamPasta] == '/' || caminho[tamPasta] == 0);
}

// The path comes from the descriptor's link in /proc, which is absolute for a regular file, so the
// folder must be given as an absolute path too. Pipes, sockets and devices are left alone.
static int doDisco(int fd, struct stat *st)
{
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode))
        return 0;
    char link[64], caminho[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, caminho, sizeof caminho - 1);
    if (n <= 0)
        return 0;
    caminho[n] = 0;
    return naPasta(caminho);
}

// 0 when the file may grow to fim; -1 with ENOSPC when the disk has no room for it.
static int cabe(int fd, long long fim)
{
    struct stat st;
    if (!doDisco(fd, &st) || fim <= (long long)st.st_size)
        return 0;
    // Only bytes past the current end count: with 100 left, taking a file from 50 bytes to 120
    // costs 70 and leaves 30. Taking it on to 160 then needs 40 and is refused whole, with livre
    // still at 30.
    const long long cresce = fim - (long long)st.st_size;
    if (cresce > livre) {
        errno = ENOSPC;
        return -1;
    }
    livre -= cresce;
    return 0;
}

static long long posicao(int fd)
{
    // An appending write lands at the end whatever the offset says, so it starts from the size.
    if (fcntl(fd, F_GETFL) & O_APPEND) {
        struct stat st;
        return fstat(fd, &st) == 0 ? (long long)st.st_size : 0;
    }
    const off_t p = lseek(fd, 0, SEEK_CUR);
    return p < 0 ? 0 : (long long)p;
}

// RTLD_NEXT finds the definition that comes after this library's; a plain call by name would come
// back here. Each function that expands this keeps its own pointer.
#define ORIGINAL(tipo, nome, ...) static tipo (*real)(__VA_ARGS__); if (!real) real = (tipo (*)(__VA_ARGS__))dlsym(RTLD_NEXT, nome)

ssize_t write(int fd, const void *b, size_t n)
{
    ORIGINAL(ssize_t, "write", int, const void *, size_t);
    // Descriptors 0 to 2 are let through, so the program's messages still come out on a full disk.
    if (fd > 2 && n > 0 && cabe(fd, posicao(fd) + (long long)n) != 0)
        return -1;
    return real(fd, b, n);
}

ssize_t pwrite(int fd, const void *b, size_t n, off_t o)
{
    ORIGINAL(ssize_t, "pwrite", int, const void *, size_t, off_t);
    if (n > 0 && cabe(fd, (long long)o + (long long)n) != 0)
        return -1;
    return real(fd, b, n, o);
}

ssize_t pwrite64(int fd, const void *b, size_t n, off_t o)
{
    ORIGINAL(ssize_t, "pwrite64", int, const void *, size_t, off_t);
    if (n > 0 && cabe(fd, (long long)o + (long long)n) != 0)
        return -1;
    return real(fd, b, n, o);
}

ssize_t writev(int fd, const struct iovec *v, int c)
{
    ORIGINAL(ssize_t, "writev", int, const struct iovec *, int);
    long long n = 0;
    for (int i = 0; i < c; ++i)
        n += (long long)v[i].iov_len;
    if (fd > 2 && n > 0 && cabe(fd, posicao(fd) + n) != 0)
        return -1;
    return real(fd, v, c);
}

int fallocate(int fd, int modo, off_t o, off_t n)
{
    ORIGINAL(int, "fallocate", int, int, off_t, off_t);
    if (cabe(fd, (long long)o + (long long)n) != 0)
        return -1;
    return real(fd, modo, o, n);
}

int fallocate64(int fd, int modo, off_t o, off_t n)
{
    ORIGINAL(int, "fallocate64", int, int, off_t, off_t);
    if (cabe(fd, (long long)o + (long long)n) != 0)
        return -1;
    return real(fd, modo, o, n);
}

int posix_fallocate(int fd, off_t o, off_t n)
{
    ORIGINAL(int, "posix_fallocate", int, off_t, off_t);
    // This function reports failure by returning the error number, not by -1 and errno.
    if (cabe(fd, (long long)o + (long long)n) != 0)
        return ENOSPC;
    return real(fd, o, n);
}

int posix_fallocate64(int fd, off_t o, off_t n)
{
    ORIGINAL(int, "posix_fallocate64", int, off_t, off_t);
    if (cabe(fd, (long long)o + (long long)n) != 0)
        return ENOSPC;
    return real(fd, o, n);
}

static void restante(const char *caminho, struct statvfs *st)
{
    if (!naPasta(caminho))
        return;
    // The room is reported in whole blocks, rounded down: 10000 bytes in blocks of 4096 give 2.
    const unsigned long bloco = st->f_frsize ? st->f_frsize : 4096;
    st->f_bavail = st->f_bfree = (fsblkcnt_t)(livre / (long long)bloco);
}

int statvfs(const char *caminho, struct statvfs *st)
{
    ORIGINAL(int, "statvfs", const char *, struct statvfs *);
    const int r = real(caminho, st);
    if (r == 0)
        restante(caminho, st);
    return r;
}

int statvfs64(const char *caminho, struct statvfs64 *st)
{
    ORIGINAL(int, "statvfs64", const char *, struct statvfs64 *);
    const int r = real(caminho, st);
    if (r == 0 && naPasta(caminho)) {
        const unsigned long bloco = st->f_frsize ? st->f_frsize : 4096;
        st->f_bavail = st->f_bfree = (fsblkcnt64_t)(livre / (long long)bloco);
    }
    return r;
}
