/*
 * Checks the 16-bit integer type and the unbounded Nombre. Every arithmetic step and every
 * conversion throws DepassementCapacite outside -32768..32767. Rounding goes to the nearest value,
 * with ties to even. Nombre computes freely until it is converted back.
 */
#include <gtest/gtest.h>

#include "nombres.h"

using namespace taquin;

TEST(Entier16, ChaqueOperationDetecteLeDepassement) {
    const Entier16 max = 32767, min = -32768;
    EXPECT_EQ((Entier16(32766) + 1).valeur(), 32767);
    EXPECT_THROW(max + 1, DepassementCapacite);
    EXPECT_THROW(min - 1, DepassementCapacite);
    EXPECT_THROW(-min, DepassementCapacite);
    // 6 × 5394 = 32364 fits; 6 × 5462 = 32772 passes 32767 and throws.
    EXPECT_EQ((Entier16(6) * 5394).valeur(), 32364);
    EXPECT_THROW(Entier16(6) * 5462, DepassementCapacite);
    EXPECT_THROW(Entier16(40000), DepassementCapacite);
}

TEST(Entier16, ArrondiAuPlusProcheEtDemiVersPair) {
    struct Cas {
        double x;
        int attendu;
    };
    for (Cas c : {Cas{772.5, 772},
                  {773.5, 774},
                  {300.5, 300},
                  {301.5, 302},
                  {-0.5, 0},
                  {-1.5, -2},
                  {2.4999, 2},
                  {2.5001, 3},
                  {32767.4, 32767},
                  {-32768.5, -32768}})
        EXPECT_EQ(arrondi_entier16(c.x).valeur(), c.attendu) << c.x;
    // 32767.5 ties to the even 32768, one past the maximum, while -32768.5 above ties back to
    // -32768.
    for (double x : {32767.5, 40000.0, -32768.6, std::nan("")})
        EXPECT_THROW(arrondi_entier16(x), DepassementCapacite) << x;
}

TEST(Nombre, CalculeSansLimiteEtConvertitAvecArrondi) {
    const Nombre grand = Nombre(Entier16(32767)) * Entier16(4);
    EXPECT_EQ(grand.valeur(), 131068.0);
    EXPECT_THROW(grand.entier16(), DepassementCapacite);
    EXPECT_EQ((Nombre(4) * 4).entier16().valeur(), 16);
    EXPECT_EQ(Nombre(2.5).entier16().valeur(), 2);
}
