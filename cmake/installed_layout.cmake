# Where the programs and their data go, when installed and in the build tree.
# optrun finds its partner programs beside itself and its data in
# <folder of optrun>/../share/variator, so the build tree copies the installed
# layout: build/bin/ beside build/share/variator/.
include(GNUInstallDirs)
set(VARIATOR_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/variator)
set(VARIATOR_BUILD_SHARE_DIR ${CMAKE_BINARY_DIR}/share/variator)

# add_share_directory(NAME SOURCE_DIR) copies SOURCE_DIR to
# build/share/variator/NAME whenever the programs are built, and installs it
# to share/variator/NAME.
function(add_share_directory name source_dir)
  add_custom_target(share_${name}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${source_dir} ${VARIATOR_BUILD_SHARE_DIR}/${name})
  add_dependencies(programs share_${name})
  install(DIRECTORY ${source_dir}/ DESTINATION ${VARIATOR_SHARE_DIR}/${name}
          PATTERN __pycache__ EXCLUDE)
endfunction()
