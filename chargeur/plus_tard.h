#pragma once
// Un travail sur un autre fil quand il y a de quoi, sur celui qui attend son résultat sinon.
#include <future>
#include <system_error>

namespace taquin {

// `f(a...)` sur un autre fil si `ailleurs` ; sinon, ou si le système refuse un fil, sur celui qui
// en demandera le résultat, à ce moment-là.
template <class F, class... A>
auto plus_tard(bool ailleurs, F f, A... a) {
    if (ailleurs) {
        try {
            return std::async(std::launch::async, f, a...);
        } catch (const std::system_error&) {}
    }
    return std::async(std::launch::deferred, f, a...);
}

}  // namespace taquin
