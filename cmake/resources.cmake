# Lays out the folder shipped beside the plug-in: the page under ui/, the host script under
# jsx/ with the shared camera math in front of it (the host loads one file). Run with
# -DSOURCE=<the source tree's ui folder> -DDESTINATION=<Lumivane_Resources>
# -DPHONE_SERVER_PORT=<the phone server's port, written where the page names it>.
file(REMOVE_RECURSE ${DESTINATION}/ui ${DESTINATION}/jsx)
file(COPY ${SOURCE}/ DESTINATION ${DESTINATION}/ui PATTERN jsx EXCLUDE)
foreach(page_file index.html js/plugin.js)
  file(READ ${DESTINATION}/ui/${page_file} text)
  string(REPLACE "@LMV_PHONE_SERVER_PORT@" "${PHONE_SERVER_PORT}" text "${text}")
  file(WRITE ${DESTINATION}/ui/${page_file} "${text}")
endforeach()
file(READ ${SOURCE}/js/camera_math.js math)
file(READ ${SOURCE}/jsx/hostscript.jsx tools)
file(WRITE ${DESTINATION}/jsx/hostscript.jsx "${math}\n${tools}")
