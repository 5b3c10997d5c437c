# Règles d'installation du jeu, à inclure depuis le CMakeLists.txt de la racine
# une fois toutes les cibles définies :
#   include(resources/installation.cmake)
# Le jeu, son décodeur d'images, son entrée de bureau, sa fiche AppStream, ses icônes dans le thème
# hicolor et sa page de manuel, aux places de GNUInstallDirs :
#   cmake --install build --prefix /usr        (DESTDIR=... pour un paquet)

include(GNUInstallDirs)

set(taquin_dossier_installation ${CMAKE_CURRENT_LIST_DIR})
set(taquin_textes_faits ${PROJECT_BINARY_DIR}/resources)  # tirés de la table des formats
set(taquin_identifiant fr.vorlaine.Taquin)

install(TARGETS taquin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Son décodeur d'images, que le jeu lance pour chaque photo du joueur ; le jeu le trouve par le
# chemin de bindir à libexecdir/taquin.
install(TARGETS taquin-decodeur RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/taquin)

install(FILES ${taquin_textes_faits}/${taquin_identifiant}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${taquin_textes_faits}/${taquin_identifiant}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Les icônes fabriquées par tools/faire_icones_bureau, conservées dans resources/icones/.
foreach(taquin_cote 16 22 24 32 48 64 128 256)
  install(FILES ${taquin_dossier_installation}/icones/${taquin_cote}x${taquin_cote}/apps/${taquin_identifiant}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${taquin_cote}x${taquin_cote}/apps)
endforeach()
install(FILES ${taquin_dossier_installation}/icones/scalable/apps/${taquin_identifiant}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

install(FILES ${taquin_textes_faits}/taquin.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
