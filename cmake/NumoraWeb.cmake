# Compile options of the WebAssembly build (emscripten): C++ exceptions carry
# an evaluation's faults, and emscripten leaves them off unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
