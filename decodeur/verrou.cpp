#include "verrou.h"

#include "chargeur/protocole.h"

#include <seccomp.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace taquin::verrou {
namespace {

// Une condition sur l'argument `n` d'un appel (les macros SCMP_A0… de libseccomp sont des
// littéraux composés du C).
scmp_arg_cmp argument(unsigned n, scmp_compare comparaison, scmp_datum_t a, scmp_datum_t b = 0) {
    return scmp_arg_cmp{n, comparaison, a, b};
}

bool limiter(int ressource, rlim_t douce, rlim_t dure) {
    const rlimit l{douce, dure};
    return ::setrlimit(ressource, &l) == 0;
}

// Les appels permis. Tout autre tue le processus.
bool filtrer() {
#ifdef TAQUIN_PIEGE
    struct sigaction sa {};
    sa.sa_flags = SA_SIGINFO;
    sa.sa_sigaction = [](int, siginfo_t* i, void*) {
        char m[64];
        int n = snprintf(m, sizeof m, "PIEGE appel %d\n", i->si_syscall);
        ::write(2, m, n);
        ::_exit(99);
    };
    sigaction(SIGSYS, &sa, nullptr);
    scmp_filter_ctx f = seccomp_init(SCMP_ACT_TRAP);
#else
    scmp_filter_ctx f = seccomp_init(SCMP_ACT_KILL_PROCESS);
#endif
    if (!f) return false;
    int e = 0;
    const auto permettre = [&](int appel, std::initializer_list<scmp_arg_cmp> conditions = {}) {
        if (e == 0) {
            e = seccomp_rule_add_array(f, SCMP_ACT_ALLOW, appel, unsigned(conditions.size()),
                                       conditions.size() ? conditions.begin() : nullptr);
        }
    };
    const auto sur = [](int fd) { return argument(0, SCMP_CMP_EQ, scmp_datum_t(fd)); };
    using protocole::fd_canal;
    using protocole::fd_fichier;

    // Lire le fichier (par position, comme un flux, projeté) et le canal ; écrire sur le canal
    // et la sortie d'erreur (les avertissements des bibliothèques).
    for (const int fd : {fd_fichier, fd_canal}) {
        permettre(SCMP_SYS(read), {sur(fd)});
        permettre(SCMP_SYS(readv), {sur(fd)});
    }
    permettre(SCMP_SYS(pread64), {sur(fd_fichier)});
    permettre(SCMP_SYS(preadv), {sur(fd_fichier)});
    permettre(SCMP_SYS(lseek), {sur(fd_fichier)});
    for (const int fd : {STDERR_FILENO, fd_canal}) {
        permettre(SCMP_SYS(write), {sur(fd)});
        permettre(SCMP_SYS(writev), {sur(fd)});
    }
    if (sous_sanitizers) {
        permettre(SCMP_SYS(pipe2));
        permettre(SCMP_SYS(write));
    }
    // L'état d'un descripteur déjà ouvert, jamais celui d'un chemin : fstat passe par
    // newfstatat et statx avec AT_EMPTY_PATH.
    permettre(SCMP_SYS(fstat));
    permettre(SCMP_SYS(newfstatat), {argument(3, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)});
    permettre(SCMP_SYS(statx), {argument(2, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)});
    permettre(SCMP_SYS(fcntl), {argument(1, SCMP_CMP_EQ, F_GETFL)});
    permettre(SCMP_SYS(fcntl), {argument(1, SCMP_CMP_EQ, F_GETFD)});
    permettre(SCMP_SYS(close));

    // La mémoire.
    for (const int appel :
         {SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(madvise)}) {
        permettre(appel);
    }

    // Les fils : clone pour un fil seulement (glibc essaie d'abord clone3, dont les arguments
    // ne se lisent pas : il lui est répondu ENOSYS, et glibc passe à clone).
    permettre(SCMP_SYS(clone), {argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
    if (e == 0) e = seccomp_rule_add(f, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    for (const int appel :
         {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_getaffinity),
          SCMP_SYS(sched_yield), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigreturn),
          SCMP_SYS(sigaltstack), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getrandom), SCMP_SYS(clock_gettime),
          SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep),
          SCMP_SYS(exit), SCMP_SYS(exit_group)}) {
        permettre(appel);
    }
    // Chaque fil de Qt (le réservoir de fils des conversions d'images) prend à sa naissance
    // un eventfd pour son répartiteur d'événements : un descripteur qui ne mène nulle part.
    permettre(SCMP_SYS(eventfd2));
    // La mémoire de la machine, que des lecteurs consultent avant de choisir leur façon de faire.
    permettre(SCMP_SYS(sysinfo));
    // Le nom d'un fil (QThread le donne au fil lui-même).
    permettre(SCMP_SYS(prctl), {argument(0, SCMP_CMP_EQ, PR_SET_NAME)});
    permettre(SCMP_SYS(prctl), {argument(0, SCMP_CMP_EQ, PR_GET_NAME)});
    // fontconfig vérifie qu'une police déjà chargée est toujours là avant de s'en servir pour le
    // texte d'un dessin : la réponse ne dit que « oui » ou « non », sans rien ouvrir.
    permettre(SCMP_SYS(access), {argument(1, SCMP_CMP_EQ, R_OK)});
    permettre(SCMP_SYS(faccessat), {argument(2, SCMP_CMP_EQ, R_OK)});
    // abort() se signale à lui-même, et à personne d'autre.
    permettre(SCMP_SYS(tgkill), {argument(0, SCMP_CMP_EQ, scmp_datum_t(::getpid()))});

    if (e == 0) e = seccomp_load(f);
    seccomp_release(f);
    errno = -e;
    return e == 0;
}

}  // namespace

bool verrouiller() {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return false;
    // Peu de descripteurs : les siens et un eventfd par fil de Qt.
    if ((espace_adresses_borne && !limiter(RLIMIT_AS, espace_adresses, espace_adresses)) ||
        !limiter(RLIMIT_CPU, secondes_de_calcul, secondes_de_calcul + 5) || !limiter(RLIMIT_CORE, 0, 0) ||
        !limiter(RLIMIT_NOFILE, descripteurs, descripteurs)) {
        return false;
    }
    if (filtrer()) return true;
    // Sans filtre seccomp dans le noyau (EINVAL), le décodage se fait sous les seules limites.
    if (errno != EINVAL) return false;
    std::fputs(
        "taquin-decodeur : ce noyau n'a pas de filtre seccomp ; le décodage se fait sous les seules limites "
        "de ressources\n",
        stderr);
    return true;
}

}  // namespace taquin::verrou
