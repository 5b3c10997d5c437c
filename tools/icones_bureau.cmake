# Icônes de bureau (thème hicolor) : fabriquées par faire_icones_bureau à partir
# de la photographie intégrée, et conservées dans resources/icones/ ; la
# construction ordinaire ne fait que les installer. L'outil, qui demande Qt Gui,
# n'est construit qu'avec -DTAQUIN_OUTILS=ON. On a alors :
#   cmake --build build --target icones_bureau   refait resources/icones/ ;
#   le test icones_bureau_a_jour                  vérifie que les icônes conservées
#                                                 sont celles que l'outil fabrique.

if(TAQUIN_OUTILS)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_executable(faire_icones_bureau ${CMAKE_CURRENT_LIST_DIR}/faire_icones_bureau.cpp)
  target_link_libraries(faire_icones_bureau PRIVATE Qt6::Gui)

  set(taquin_photo_icones ${PROJECT_SOURCE_DIR}/resources/photographie.bmp)
  set(taquin_dossier_icones ${PROJECT_SOURCE_DIR}/resources/icones)
  add_custom_target(icones_bureau
    COMMAND faire_icones_bureau ${taquin_photo_icones} ${taquin_dossier_icones}
    COMMENT "Icônes de bureau dans resources/icones/"
    VERBATIM)
  add_test(NAME icones_bureau_a_jour
           COMMAND faire_icones_bureau --verifier ${taquin_photo_icones} ${taquin_dossier_icones})
endif()
