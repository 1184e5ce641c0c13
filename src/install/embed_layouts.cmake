# Writes OUT: a C++ file that adds every LAYOUTS_DIR/*.lay to the catalogue, so the program
# carries its installed layouts wherever it runs.
file(GLOB lays ${LAYOUTS_DIR}/*.lay)
list(SORT lays)
set(body "")
foreach(f IN LISTS lays)
  get_filename_component(name ${f} NAME_WE)
  string(TOLOWER ${name} name)
  file(READ ${f} text)
  string(APPEND body "  c.addLayout({\"${name}\", Where::data, R\"KEMPALAY(${text})KEMPALAY\"});\n")
endforeach()
file(WRITE ${OUT}.new "// Generated from src/install/layouts at build time.\n#include \"install/catalogue.h\"\n\nnamespace kempa::install {\n\nvoid addInstalledLayouts(Catalogue& c) {\n${body}}\n\n}  // namespace kempa::install\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
