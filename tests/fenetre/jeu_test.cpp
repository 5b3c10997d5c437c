#include "fenetre_essai.h"

#include <QTest>

using namespace taquin;
using namespace taquin::essai;

TEST_F(Fenetre, UnClicALaSourisFaitGlisserLaLigne) {
    f->show();
    QTest::mouseClick(vue(3), Qt::LeftButton);
    EXPECT_EQ(plateau(), (std::vector<int>{1, 2, 3, -1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(vue(1)->pos(), QPoint(13, 20));
    EXPECT_EQ(vue(3)->pos(), QPoint(13 + 2 * 54, 20));
    QTest::mouseClick(vue(5), Qt::LeftButton);  // ni dans la ligne ni dans la colonne de la case vide
    EXPECT_EQ(plateau()[5], 5);
}

TEST_F(Fenetre, UnClicSurUneVueCacheeNeFaitRien) {
    const auto avant = plateau();
    f->Picture1_Click(0);
    f->Picture1_Click(20);
    EXPECT_EQ(plateau(), avant);
    f->mnu_fich_montr_mod_Click();  // les vues du plateau sont cachées avec leur cadre
    f->show();
    QTest::mouseClick(vue(3), Qt::LeftButton);
    EXPECT_EQ(plateau(), avant);
}

TEST_F(Fenetre, LeMelangePeintSaBarreEtLaCache) {
    f->show();
    f->mnu_fich_mélanger_Click();
    EXPECT_TRUE(f->prog_bar_mélange->isHidden());
    EXPECT_EQ(f->prog_bar_mélange->valeur(), 100.0f);
    // Dessinée quand elle est montrée et à chaque tiers de sa course.
    EXPECT_EQ(f->prog_bar_mélange->nb_peintures_forcees(), 1 + BarreProgression::paliers);
    // Chaque pièce est toujours à la place de sa case.
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            const int t = m().tab_jeu(i, j).valeur();
            if (t < 0) continue;
            EXPECT_EQ(vue(t)->pos(), QPoint(13 + 54 * (j - 1), 20 + 45 * (i - 1))) << t;
        }
}

TEST_F(Fenetre, LeMelangeSousLeModeleMelangeLePlateauCache) {
    f->mnu_fich_montr_mod_Click();
    const auto avant = plateau();
    f->mnu_fich_mélanger_Click();
    EXPECT_NE(plateau(), avant);
    EXPECT_TRUE(f->Frame1->isHidden());
    EXPECT_TRUE(f->mnu_fich_montr_mod->coche());
    f->mnu_fich_montr_mod_Click();
    EXPECT_FALSE(f->Frame1->isHidden());
}

TEST_F(Fenetre, UnGlissementRefuseLeDitEnFrancaisEtNeChangeRien) {
    for (int k = 1; k < 16; ++k)
        f->controles().fixer_vue_place(k, f->controles().lire_vue_gauche(k), f->controles().lire_vue_haut(k) + 40000);
    const auto avant = plateau();
    f->Picture1_Click(3);
    EXPECT_EQ(plateau(), avant);
    ASSERT_EQ(interactions.messages.size(), 1u);
    EXPECT_EQ(interactions.messages[0].titre, "Déplacement impossible");
}
