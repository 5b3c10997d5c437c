# Chargement des photos du joueur (BMP maison, autres formats par Qt).
# Inclus depuis window/CMakeLists.txt.
add_library(taquin_chargeur STATIC
    ${CMAKE_CURRENT_LIST_DIR}/chargeur_image.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chargeur_bmp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chargeur_bmp_entete.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chargeur_bmp_pixels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chargeur_bmp_rle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chargeur_qt.cpp)
target_link_libraries(taquin_chargeur PUBLIC Qt6::Gui)
target_include_directories(taquin_chargeur PUBLIC ${CMAKE_CURRENT_LIST_DIR})
