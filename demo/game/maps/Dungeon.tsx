<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="Dungeon" tilewidth="16" tileheight="16" tilecount="600" columns="10">
 <image source="../../Tilesets/Dungeon.bmp" trans="ff00ff" width="160" height="960" />
 <tile id="160">
  <animation>
   <frame tileid="160" duration="200" />
   <frame tileid="170" duration="200" />
   <frame tileid="180" duration="200" />
   <frame tileid="190" duration="200" />
  </animation>
 </tile>
 <tile id="161">
  <animation>
   <frame tileid="161" duration="200" />
   <frame tileid="171" duration="200" />
   <frame tileid="181" duration="200" />
   <frame tileid="191" duration="200" />
  </animation>
 </tile>
 <tile id="162">
  <animation>
   <frame tileid="162" duration="200" />
   <frame tileid="172" duration="200" />
   <frame tileid="182" duration="200" />
   <frame tileid="192" duration="200" />
  </animation>
 </tile>
 <tile id="163">
  <animation>
   <frame tileid="163" duration="200" />
   <frame tileid="173" duration="200" />
   <frame tileid="183" duration="200" />
   <frame tileid="193" duration="200" />
  </animation>
 </tile>
 <tile id="164">
  <animation>
   <frame tileid="164" duration="200" />
   <frame tileid="174" duration="200" />
   <frame tileid="184" duration="200" />
   <frame tileid="194" duration="200" />
  </animation>
 </tile>
 <tile id="165">
  <animation>
   <frame tileid="165" duration="200" />
   <frame tileid="175" duration="200" />
   <frame tileid="185" duration="200" />
   <frame tileid="195" duration="200" />
  </animation>
 </tile>
 <tile id="166">
  <animation>
   <frame tileid="166" duration="200" />
   <frame tileid="176" duration="200" />
   <frame tileid="186" duration="200" />
   <frame tileid="196" duration="200" />
  </animation>
 </tile>
 <tile id="167">
  <animation>
   <frame tileid="167" duration="200" />
   <frame tileid="177" duration="200" />
   <frame tileid="187" duration="200" />
   <frame tileid="197" duration="200" />
  </animation>
 </tile>
 <tile id="168">
  <animation>
   <frame tileid="168" duration="200" />
   <frame tileid="178" duration="200" />
   <frame tileid="188" duration="200" />
   <frame tileid="198" duration="200" />
  </animation>
 </tile>
 <tile id="169">
  <animation>
   <frame tileid="169" duration="200" />
   <frame tileid="179" duration="200" />
   <frame tileid="189" duration="200" />
   <frame tileid="199" duration="200" />
  </animation>
 </tile>
 <tile id="360">
  <animation>
   <frame tileid="360" duration="200" />
   <frame tileid="370" duration="200" />
   <frame tileid="380" duration="200" />
   <frame tileid="390" duration="200" />
  </animation>
 </tile>
 <tile id="361">
  <animation>
   <frame tileid="361" duration="200" />
   <frame tileid="371" duration="200" />
   <frame tileid="381" duration="200" />
   <frame tileid="391" duration="200" />
  </animation>
 </tile>
 <tile id="362">
  <animation>
   <frame tileid="362" duration="200" />
   <frame tileid="372" duration="200" />
   <frame tileid="382" duration="200" />
   <frame tileid="392" duration="200" />
  </animation>
 </tile>
 <tile id="363">
  <animation>
   <frame tileid="363" duration="200" />
   <frame tileid="373" duration="200" />
   <frame tileid="383" duration="200" />
   <frame tileid="393" duration="200" />
  </animation>
 </tile>
 <tile id="364">
  <animation>
   <frame tileid="364" duration="200" />
   <frame tileid="374" duration="200" />
   <frame tileid="384" duration="200" />
   <frame tileid="394" duration="200" />
  </animation>
 </tile>
 <tile id="365">
  <animation>
   <frame tileid="365" duration="200" />
   <frame tileid="375" duration="200" />
   <frame tileid="385" duration="200" />
   <frame tileid="395" duration="200" />
  </animation>
 </tile>
 <tile id="366">
  <animation>
   <frame tileid="366" duration="200" />
   <frame tileid="376" duration="200" />
   <frame tileid="386" duration="200" />
   <frame tileid="396" duration="200" />
  </animation>
 </tile>
 <tile id="367">
  <animation>
   <frame tileid="367" duration="200" />
   <frame tileid="377" duration="200" />
   <frame tileid="387" duration="200" />
   <frame tileid="397" duration="200" />
  </animation>
 </tile>
 <tile id="368">
  <animation>
   <frame tileid="368" duration="200" />
   <frame tileid="378" duration="200" />
   <frame tileid="388" duration="200" />
   <frame tileid="398" duration="200" />
  </animation>
 </tile>
 <tile id="369">
  <animation>
   <frame tileid="369" duration="200" />
   <frame tileid="379" duration="200" />
   <frame tileid="389" duration="200" />
   <frame tileid="399" duration="200" />
  </animation>
 </tile>
 <tile id="560">
  <animation>
   <frame tileid="560" duration="200" />
   <frame tileid="570" duration="200" />
   <frame tileid="580" duration="200" />
   <frame tileid="590" duration="200" />
  </animation>
 </tile>
 <tile id="561">
  <animation>
   <frame tileid="561" duration="200" />
   <frame tileid="571" duration="200" />
   <frame tileid="581" duration="200" />
   <frame tileid="591" duration="200" />
  </animation>
 </tile>
 <tile id="562">
  <animation>
   <frame tileid="562" duration="200" />
   <frame tileid="572" duration="200" />
   <frame tileid="582" duration="200" />
   <frame tileid="592" duration="200" />
  </animation>
 </tile>
 <tile id="563">
  <animation>
   <frame tileid="563" duration="200" />
   <frame tileid="573" duration="200" />
   <frame tileid="583" duration="200" />
   <frame tileid="593" duration="200" />
  </animation>
 </tile>
 <tile id="564">
  <animation>
   <frame tileid="564" duration="200" />
   <frame tileid="574" duration="200" />
   <frame tileid="584" duration="200" />
   <frame tileid="594" duration="200" />
  </animation>
 </tile>
 <tile id="565">
  <animation>
   <frame tileid="565" duration="200" />
   <frame tileid="575" duration="200" />
   <frame tileid="585" duration="200" />
   <frame tileid="595" duration="200" />
  </animation>
 </tile>
 <tile id="566">
  <animation>
   <frame tileid="566" duration="200" />
   <frame tileid="576" duration="200" />
   <frame tileid="586" duration="200" />
   <frame tileid="596" duration="200" />
  </animation>
 </tile>
 <tile id="567">
  <animation>
   <frame tileid="567" duration="200" />
   <frame tileid="577" duration="200" />
   <frame tileid="587" duration="200" />
   <frame tileid="597" duration="200" />
  </animation>
 </tile>
 <tile id="568">
  <animation>
   <frame tileid="568" duration="200" />
   <frame tileid="578" duration="200" />
   <frame tileid="588" duration="200" />
   <frame tileid="598" duration="200" />
  </animation>
 </tile>
 <tile id="569">
  <animation>
   <frame tileid="569" duration="200" />
   <frame tileid="579" duration="200" />
   <frame tileid="589" duration="200" />
   <frame tileid="599" duration="200" />
  </animation>
 </tile>
</tileset>
