# fish reads this at startup from vendor_conf.d. It autoloads a command's
# completion only once the command's name is found on PATH, and the package
# installs check_zun3 where monitors look for plugins,
# /usr/lib/nagios/plugins, off PATH: so the completion is loaded here, the
# first check_zun3.fish of fish_complete_path as autoloading would pick it,
# and completes check_zun3 by any path.
for dir in $fish_complete_path
    if test -f $dir/check_zun3.fish
        source $dir/check_zun3.fish
        break
    end
end
