<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="attributes" tilewidth="16" tileheight="16" tilecount="256" columns="16">
 <image source="attributes.bmp" trans="ff00ff" width="256" height="256" />
</tileset>
