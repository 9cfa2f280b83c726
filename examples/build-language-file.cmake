# OrvetLanguage.data: the language list (TEXT 1000) and one string table per
# language (TEXT 1001, 1002), put together with the resource tool.
set(LANGUAGE_SOURCES
	${CMAKE_CURRENT_SOURCE_DIR}/language/languages.txt
	${CMAKE_CURRENT_SOURCE_DIR}/language/english.txt
	${CMAKE_CURRENT_SOURCE_DIR}/language/deutsch.txt)
set(LANGUAGE_FILE ${CMAKE_BINARY_DIR}/OrvetLanguage.data)
add_custom_command(OUTPUT ${LANGUAGE_FILE}
		${CMAKE_BINARY_DIR}/${KIT_COMMON_SETTINGS_DIR}/Tarnwick/OrvetLanguage.data
	COMMAND ${CMAKE_COMMAND} -E rm -f ${LANGUAGE_FILE}.new
	COMMAND rsrc add ${LANGUAGE_FILE}.new TEXT 1000 --name languages
		${CMAKE_CURRENT_SOURCE_DIR}/language/languages.txt
	COMMAND rsrc add ${LANGUAGE_FILE}.new TEXT 1001 --name English
		${CMAKE_CURRENT_SOURCE_DIR}/language/english.txt
	COMMAND rsrc add ${LANGUAGE_FILE}.new TEXT 1002 --name Deutsch
		${CMAKE_CURRENT_SOURCE_DIR}/language/deutsch.txt
	COMMAND ${CMAKE_COMMAND} -E rename ${LANGUAGE_FILE}.new ${LANGUAGE_FILE}
	# The build tree's own common settings folder, as the installed tree's.
	COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/${KIT_COMMON_SETTINGS_DIR}/Tarnwick
	COMMAND ${CMAKE_COMMAND} -E copy ${LANGUAGE_FILE}
		${CMAKE_BINARY_DIR}/${KIT_COMMON_SETTINGS_DIR}/Tarnwick/OrvetLanguage.data
	DEPENDS rsrc ${LANGUAGE_SOURCES}
	COMMENT "Building the language file OrvetLanguage.data"
	VERBATIM)
add_custom_target(language_file ALL DEPENDS ${LANGUAGE_FILE})
# Where the installed kit's common settings folder finds it: under the
# prefix, but for a prefix /usr (or .../usr) in the etc beside it.
install(CODE "
	set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
	get_filename_component(leaf \"\${prefix}\" NAME)
	if(leaf STREQUAL \"usr\")
		get_filename_component(prefix \"\${prefix}\" DIRECTORY)
		string(REGEX REPLACE \"/$\" \"\" prefix \"\${prefix}\")
	endif()
	file(INSTALL DESTINATION \"\${prefix}/${KIT_COMMON_SETTINGS_DIR}/Tarnwick\"
		TYPE FILE FILES \"${LANGUAGE_FILE}\")
")
