# make run : installe ce qui manque, construit et lance le jeu.
# make test : installe ce qui manque, construit et lance tous les tests ; ceux de la
# suite BMP sont sautés si elle manque, sauf sous TAQUIN_BMPSUITE_EXIGEE=1 (.ci/run).
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: deps configure build run test test-essentiel asan fuzz bench install paquet test-debian13 clean

deps:
	@tools/installer-dependances

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/taquin

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE bench

# Une partie de la suite : les essais du moteur, de la fenêtre (offscreen) et du chargeur, puis
# un cas de bout en bout (les formats d'image ouverts dans le jeu, sous Xvfb).
test-essentiel: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE 'e2e|bench|installation'
	@cd $(BUILD) && ctest --output-on-failure -R '^e2e_formats$$'

# Toute la suite de tests, construite avec AddressSanitizer et UBSan.
asan: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAQUIN_SANITIZE=ON > /dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) -LE bench

# Une minute de fuzzing sur le chargement des images (les messages des décodeurs
# de Qt sur chaque fichier abîmé sont écartés : libFuzzer garde les siens ; les fuites
# des bibliothèques de décodage, hors de notre code, sont dans tests/fuzz/lsan.supp).
fuzz: deps
	@CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTAQUIN_FUZZ=ON > /dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_chargeur
	@LSAN_OPTIONS=suppressions=tests/fuzz/lsan.supp build-fuzz/tests/fuzz/fuzz_chargeur -max_total_time=60 -rss_limit_mb=2048 -timeout=10 -close_fd_mask=2 \
	    build-fuzz/fuzz-corpus tests/fuzz/corpus

# Les mesures ne sont construites que sur demande : make bench les met dans $(BUILD).
bench: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTAQUIN_MESURES=ON > /dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -L bench -V

# Le jeu, son entrée de bureau, ses icônes, sa fiche AppStream et sa page de manuel
# sous PREFIX (/usr/local par défaut) ; DESTDIR=… pour installer dans un autre dossier.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# Le paquet Debian, dans build-paquet/, vérifié par lintian.
PAQUET = taquin_$(shell dpkg-parsechangelog -S Version)_$(shell dpkg-architecture -qDEB_HOST_ARCH)
paquet: deps
	@DEB_BUILD_OPTIONS="parallel=$(JOBS) noautodbgsym" dpkg-buildpackage -b -us -uc --post-clean
	@mkdir -p build-paquet && mv ../$(PAQUET).deb ../$(PAQUET).changes ../$(PAQUET).buildinfo build-paquet/
	@lintian --fail-on error,warning build-paquet/$(PAQUET).changes

# La même suite dans une racine Debian 13 (trixie), faite par debootstrap si elle manque, avec
# les paquets de tools/paquets-debian.txt (tools/essai-debian13, en root) ; RACINE_DEBIAN13=…
# pour la mettre ailleurs, CIBLES_DEBIAN13=… pour y lancer d'autres cibles de make.
RACINE_DEBIAN13 ?= build-debian13/racine
CIBLES_DEBIAN13 ?= test
test-debian13:
	@tools/essai-debian13 $(RACINE_DEBIAN13) $(CIBLES_DEBIAN13)

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-paquet
